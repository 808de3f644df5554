/*
 * Checks how start options turn into a program's environment and pty size, without starting a
 * program. Environment cases pass through prepare_command first, and the prepared command is then
 * expanded into the full list of entries, where the tests look up single values. The choice of
 * TERM depends on which terminfo entries can be found, so those tests point HOME and the terminfo
 * variables at a temporary folder before they call the code. The name and size checks are plain
 * tables of inputs and results.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pty_support.hpp"
#include "session/start_program.hpp"
#include "session/terminfo.hpp"
#include "support/env_guard.hpp"
#include "support/text_files.hpp"

namespace marlinth::session {
namespace {

using test_support::EnvGuard;
using testing::TempDir;

// Returns the value of the last matching entry, since each match overwrites the one before. A
// missing variable gives nullopt, which differs from one that is set but empty.
std::optional<std::string> final_value(const ProgramCommand& command, std::string_view name) {
  // The three entries are there to be beaten: COLORTERM must be replaced by the program's own
  // value, and the other two must disappear.
  auto env = program_environment(command, {"WT_SESSION=w", "ConEmuPID=1", "COLORTERM=host"});
  std::optional<std::string> found;
  // The "=" belongs to the prefix, so asking for "TERM" does not pick up "TERM_PROGRAM=marlinth".
  for (const auto& entry : env)
    if (entry.starts_with(std::string(name) + "=")) found = entry.substr(name.size() + 1);
  return found;
}

// The length limit is tested on both sides, 64 accepted and 65 refused. The last name holds a
// two-byte UTF-8 letter, so bytes outside ASCII are refused too.
TEST(Term, ValidNames) {
  struct Case {
    std::string name;
    bool valid;
  };
  for (const auto& c : std::initializer_list<Case>{{"xterm-256color", true},
                                                   {"AUTO", true},
                                                   {"a+b.c_d", true},
                                                   {std::string(64, 'x'), true},
                                                   {std::string(65, 'x'), false},
                                                   {"", false},
                                                   {"with space", false},
                                                   {"caf\xc3\xa9", false}}) {
    EXPECT_EQ(valid_term_name(c.name), c.valid) << c.name;
  }
}

TEST(Term, TerminfoFoldersAndLookup) {
  TempDir dir;
  EnvGuard env;
  env.set("TERMINFO", "");
  env.set("HOME", dir.path().string());
  // The list has two empty entries before the real folder. They must not push it back: it is
  // expected second, right after the one in HOME.
  env.set("TERMINFO_DIRS", "::" + (dir.path() / "extra").string());
  auto dirs = terminfo_dirs();
  // Stops the test before the lines below index a list that is too short.
  ASSERT_GE(dirs.size(), 2u);
  EXPECT_EQ(dirs[0], dir.path() / ".terminfo");
  EXPECT_EQ(dirs[1], dir.path() / "extra");
  // The exact count leaves six folders after the two above, so an empty entry added as a folder of
  // its own would show up here.
  EXPECT_EQ(dirs.size(), 8u);
  EXPECT_EQ(dirs.back(), "/opt/homebrew/share/terminfo");

  // TERMINFO now names a folder, which must come ahead of the one in HOME. When it was empty it
  // added nothing at the front.
  env.set("TERMINFO", (dir.path() / "own").string());
  EXPECT_EQ(terminfo_dirs().front(), dir.path() / "own");

  // Terminfo trees file an entry under its first letter or under that letter's hex code. 'm' is
  // 0x6d, so "hex/6d" and "letter/m" are both places for names starting with m.
  test_support::put_file(dir.path() / "hex" / "6d" / "marlinth", "entry");
  test_support::put_file(dir.path() / "letter" / "m" / "mine", "entry");
  // A directory at the place of an entry must not count as one.
  std::filesystem::create_directories(dir.path() / "letter" / "m" / "folder");
  // The first folder does not exist, and the search has to carry on past it.
  std::vector<std::filesystem::path> folders{dir.path() / "missing", dir.path() / "hex",
                                             dir.path() / "letter"};
  EXPECT_TRUE(find_terminfo(folders, "marlinth"));
  EXPECT_TRUE(find_terminfo(folders, "mine"));
  EXPECT_FALSE(find_terminfo(folders, "folder"));
  EXPECT_FALSE(find_terminfo(folders, ""));
  EXPECT_TRUE(terminfo_in_system_dirs("xterm-256color"));
}

// The environment a program gets for each TERM and environment setting.
TEST(StartOptions, EnvironmentPrecedence) {
  // The expected values hold for an entry that exists only in the user's own folder, so a
  // system-wide one would change the premise.
  if (terminfo_in_system_dirs("marlinth"))
    GTEST_SKIP() << "the marlinth entry is installed system-wide";
  TempDir dir;
  EnvGuard env;
  env.set("TERMINFO", std::nullopt);
  env.set("TERMINFO_DIRS", std::nullopt);
  env.set("HOME", dir.path().string());
  // The entry only has to exist: its content is no real terminfo data.
  test_support::put_file(dir.path() / ".terminfo" / "m" / "marlinth", "entry");

  struct Case {
    std::string_view label;
    std::optional<std::string> term;
    ShellIntegration integration;
    std::vector<EnvChange> changes;
    std::string_view want_term;
    // nullopt means the variable must be absent, not empty.
    std::optional<std::string> want_sudo_term;
    std::string_view want_colorterm;
  };
  const std::optional<std::string> none;
  // The "auto" rows differ only in the integration, which decides between "xterm-256color" and
  // "marlinth". The setting is case-sensitive, so "AUTO" is passed on as a name. A name of 65
  // characters fails the check and falls back to the default.
  for (const auto& c : std::initializer_list<Case>{
           {"default", none, ShellIntegration::Off, {}, "xterm-256color", none, "truecolor"},
           {"auto without integration",
            "auto",
            ShellIntegration::Off,
            {},
            "xterm-256color",
            none,
            "truecolor"},
           {"auto with integration",
            "auto",
            ShellIntegration::On,
            {},
            "marlinth",
            "xterm-256color",
            "truecolor"},
           {"own name",
            "marlinth",
            ShellIntegration::Off,
            {},
            "marlinth",
            "xterm-256color",
            "truecolor"},
           {"capital AUTO is a name", "AUTO", ShellIntegration::On, {}, "AUTO", none, "truecolor"},
           {"bad name",
            "with space",
            ShellIntegration::Off,
            {},
            "xterm-256color",
            none,
            "truecolor"},
           {"too long",
            std::string(65, 'x'),
            ShellIntegration::Off,
            {},
            "xterm-256color",
            none,
            "truecolor"},
           {"env pairs win over defaults",
            none,
            ShellIntegration::Off,
            {{"TERM", "vt100"}, {"COLORTERM", "24bit"}, {"ConEmuPID", "9"}, {"WT_SESSION", "x"}},
            "vt100",
            none,
            "24bit"},
       }) {
    // Built anew for each row, because prepare_command takes the options by move.
    StartOptions options = start_options({24, 80, 0, 0});
    options.command.program = "/bin/sh";
    options.command.env = c.changes;
    options.term = c.term;
    options.shell_integration = c.integration;
    auto prepared = prepare_command(std::move(options));
    EXPECT_EQ(final_value(prepared.command, "TERM"), c.want_term) << c.label;
    EXPECT_EQ(final_value(prepared.command, "MARLINTH_SUDO_TERM"), c.want_sudo_term) << c.label;
    EXPECT_EQ(final_value(prepared.command, "COLORTERM"), c.want_colorterm) << c.label;
    EXPECT_EQ(final_value(prepared.command, "TERM_PROGRAM"), "marlinth") << c.label;
    // A literal, so it has to follow when the reported version changes.
    EXPECT_EQ(final_value(prepared.command, "TERM_PROGRAM_VERSION"), "0.9.14") << c.label;
    // Other terminals' variables never reach the program, whoever set them.
    EXPECT_EQ(final_value(prepared.command, "WT_SESSION"), std::nullopt) << c.label;
    EXPECT_EQ(final_value(prepared.command, "ConEmuPID"), std::nullopt) << c.label;
    EXPECT_FALSE(prepared.guess_output_start) << c.label;
  }
}

// Pixels are cells times cell size: 80 columns of 10 give 800, and 24 rows of 20 give 480. The
// pty's fields are 16 bits wide, so 80 times 1000 is capped at 65535 instead of wrapping, while
// the height of 24000 stays as it is. An unknown cell size of 0 gives 0 pixels.
TEST(StartOptions, PtySizeFromCells) {
  struct Case {
    base::TermSize size;
    WindowSize window;
  };
  for (const auto& c : std::initializer_list<Case>{
           {{24, 80, 10, 20}, {24, 80, 800, 480}},
           {{24, 80, 1000, 1000}, {24, 80, 65535, 24000}},
           {{400, 400, 200, 200}, {400, 400, 65535, 65535}},
           {{24, 80, 0, 0}, {24, 80, 0, 0}},
       }) {
    EXPECT_EQ(window_size_for(c.size), c.window);
  }
}

}  // namespace
}  // namespace marlinth::session
