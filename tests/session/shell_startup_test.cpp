// How a shell started with the integration still reads the user's own
// start-up files and settings: each case starts a real shell in a pty with
// rc files of its own, types one command line, and looks for what it prints.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pty_support.hpp"
#include "session/shell_integration.hpp"
#include "session/start_program.hpp"
#include "shells/integration_scripts.hpp"
#include "support/case_name.hpp"
#include "support/env_guard.hpp"

namespace marlinth::session {
namespace {

namespace fs = std::filesystem;
using testing::collect_until;
using testing::Collected;
using testing::TempDir;

// One row of the startup table. The test writes the files, sets the environment, starts the
// program and types the input, in that order, so a row only describes what differs from a bare
// HOME.
struct StartupCase {
  std::string name;
  std::string program;
  std::vector<std::string> args;
  std::map<std::string, std::string> files;  // relative to HOME
  // A value sets the variable and nullopt removes it. The list is applied after the test's own
  // settings, so a case can bring back a name the test has just removed, as the ZDOTDIR and
  // XDG_DATA_DIRS cases do.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  // The test adds the final "\r". A "\r" inside the text is a further Enter, so "false\recho ..."
  // runs two commands with a prompt, and its hooks, between them.
  std::string input;     // one command line; it must end by echoing "<end>"
  std::string expected;  // printed by it (with "{HOME}")
  bool marked = true;    // prompt marks are written
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StartupCase. Without it a failing case would be shown as raw bytes instead of its name.
void PrintTo(const StartupCase& c, std::ostream* out) {
  *out << c.name;
}

class ShellStartup : public ::testing::TestWithParam<StartupCase> {};

// "{HOME}" is the home folder, "{SCRIPTS}" the scripts' folder.
std::string with_start_paths(std::string text, const std::string& home) {
  // Each pass searches from the start again and stops when no placeholder is left, so the home
  // path must not contain "{HOME}" itself or the loop would not end. The 6 is the length of the
  // placeholder.
  for (size_t at; (at = text.find("{HOME}")) != std::string::npos;) text.replace(at, 6, home);
  // This path has to match the runtime folder the test sets, which is "run" below the home. With
  // home "/tmp/x", "{SCRIPTS}/bash/marlinth.bash" becomes
  // "/tmp/x/run/marlinth/shell-integration-", then the version, then "/bash/marlinth.bash".
  const std::string scripts =
      home + "/run/marlinth/shell-integration-" + shells::integration_version();
  for (size_t at; (at = text.find("{SCRIPTS}")) != std::string::npos;) text.replace(at, 9, scripts);
  return text;
}

// The steps depend on their order: rc files and environment must be complete before the shell
// starts, the first output must arrive before anything is typed, and the end marker must be seen
// before the output is judged.
TEST_P(ShellStartup, ReadsTheUsersSetup) {
  const auto& c = GetParam();
  // A machine without this shell skips the case instead of failing it, so a passing run does not
  // prove that all the shells were tried.
  if (!fs::exists(c.program)) GTEST_SKIP() << c.program << " is not installed";
  TempDir home;
  const std::string h = home.path().string();
  for (const auto& [path, text] : c.files) {
    // An output stream does not create folders, so a file such as "zdot/.zshenv" needs "zdot" made
    // first. For a plain ".bashrc" the parent is the home itself, which already exists.
    fs::create_directories((home.path() / path).parent_path());
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the shell reads it.
    std::ofstream(home.path() / path) << with_start_paths(text, h);
  }
  // 24 rows by 200 columns. The width leaves room for long temporary paths in the typed lines and
  // the results, which are searched for as unbroken text.
  StartOptions options = start_options({24, 200, 0, 0});
  options.command.program = c.program;
  for (const auto& arg : c.args) options.command.args.push_back(with_start_paths(arg, h));
  options.command.cwd = h;
  options.shell_integration = ShellIntegration::On;
  fs::create_directories(home.path() / "run");
  // The XDG base directory specification requires a runtime folder that only its owner can access,
  // so the permissions are replaced by 0700 whatever the umask gave.
  fs::permissions(home.path() / "run", fs::perms::owner_all);
  set_env(options.command, "HOME", h);
  set_env(options.command, "XDG_CONFIG_HOME", h + "/.config");
  // Values from the machine's user would change which files a shell reads or what it prints. They
  // go before the case's own list is applied, because removing them afterwards would undo the
  // case's settings.
  for (std::string_view name : {"ENV", "HISTFILE", "ZDOTDIR", "XDG_DATA_DIRS", "PROMPT_COMMAND"})
    remove_env(options.command, std::string(name));
  for (const auto& [name, value] : c.env) {
    if (value)
      set_env(options.command, name, with_start_paths(*value, h));
    else
      remove_env(options.command, name);
  }
  // These settings go into the test process, unlike those above, which belong to the command. They
  // place the runtime folder inside the temporary home, where "{SCRIPTS}" expects the scripts.
  test_support::EnvGuard env;
  env.set("XDG_RUNTIME_DIR", h + "/run");
  env.set("MARLINTH_INSTANCE", std::nullopt);
  for (const auto& [name, value] : c.env)
    if (name == "XDG_DATA_DIRS" || name == "ZDOTDIR") env.set(name, value);

  auto started = start_program(std::move(options));
  ASSERT_TRUE(started) << started.error().chain();
  // The same object is handed to each collecting call below, and the checks search its text as a
  // whole, not just the latest piece.
  Collected seen;
  // Any output will do here. For an interactive shell it is the sign that it is up, and for the
  // "-c" case it is already the result of the command.
  collect_until(started->program_receiver, seen,
                [](const Collected& got) { return !got.text.empty(); });
  // In the "-c" case the input is empty, so this sends a lone Enter. That completes the `read`
  // which has kept the shell alive until now.
  ASSERT_EQ(started->input_sender.type(c.input + "\r"), InputQueued::Yes);
  // The line break is part of the search because the pty turns the shell's "\n" into "\r\n".
  // Waiting for it means the whole marker line has arrived, and with it the results printed before
  // it.
  collect_until(started->program_receiver, seen, [](const Collected& got) {
    return got.text.find("<end>\r\n") != std::string::npos;
  });
  // The echoed command line is in this text too, so an expected string must not occur in what was
  // typed. "[$P][${R-}]" is typed, for example, and "[profile][]" is looked for.
  EXPECT_NE(seen.text.find(with_start_paths(c.expected, h)), std::string::npos) << seen.text;
  // The comparison works in both directions: a marked case fails without the prompt-start
  // sequence, and an unmarked case fails if it appears even once.
  EXPECT_EQ(seen.text.find("\x1b]133;A") != std::string::npos, c.marked) << seen.text;
  ASSERT_EQ(started->input_sender.type("exit\r"), InputQueued::Yes);
  // The predicate is never true, so no text stops the collecting and the test waits for the shell
  // to finish before the temporary home goes away.
  collect_until(started->program_receiver, seen, [](const Collected&) { return false; });
}

// The shell joins the quoted pieces and prints "<end>", while the echo of the typed line still
// shows the quotes. Waiting for "<end>" therefore cannot be satisfied by the echo alone.
const std::string kEnd = "; echo '<'end'>'";

// The status cases rely on the prompt between two commands: "false" leaves 1, the user's
// PROMPT_COMMAND stores it in `last`, and the next line prints "[1]". A hook that ran first
// without keeping the status would make that 0. The history case checks for posix mode in two
// ways, since bash in that mode also defaults to ".sh_history". Sourcing the script again must
// leave one hook on each side of `mine`.
INSTANTIATE_TEST_SUITE_P(
    Bash, ShellStartup,
    ::testing::Values(
        StartupCase{"LoginReadsProfileNotRc",
                    "/bin/bash",
                    {"-l"},
                    {{".bash_profile", "P=profile\n"}, {".bashrc", "R=rc\n"}},
                    {},
                    "echo \"[$P][${R-}]\"" + kEnd,
                    "[profile][]"},
        StartupCase{"NoRc",
                    "/bin/bash",
                    {"--norc"},
                    {{".bashrc", "R=rc\n"}},
                    {},
                    "echo \"[${R-none}]\"" + kEnd,
                    "[none]"},
        StartupCase{"NoProfile",
                    "/bin/bash",
                    {"-l", "--noprofile"},
                    {{".bash_profile", "P=profile\n"}},
                    {},
                    "echo \"[${P-none}]\"" + kEnd,
                    "[none]"},
        StartupCase{"RcFile",
                    "/bin/bash",
                    {"--rcfile", "{HOME}/my rc"},
                    {{"my rc", "R=mine\n"}, {".bashrc", "R=rc\n"}},
                    {},
                    "echo \"[$R]\"" + kEnd,
                    "[mine]"},
        StartupCase{"RunningACommandIsUnchanged",
                    "/bin/bash",
                    {"-c", "echo \"[$-][${ENV-no env}]\"; echo '<'end'>'; read"},
                    {},
                    {},
                    "",
                    "[hBc][no env]",
                    false},
        StartupCase{"HistoryFileAndNoPosixMode",
                    "/bin/bash",
                    {},
                    {},
                    {},
                    "echo \"[$HISTFILE][$(shopt -qo posix && echo on || echo off)]\"" + kEnd,
                    "[{HOME}/.bash_history][off]"},
        StartupCase{"PromptCommandStringSeesTheStatus",
                    "/bin/bash",
                    {},
                    {{".bashrc", "PROMPT_COMMAND='last=$?'\n"}},
                    {},
                    "false\recho \"[$last]\"" + kEnd,
                    "[1]"},
        StartupCase{"PromptCommandArraySeesTheStatus",
                    "/bin/bash",
                    {},
                    {{".bashrc", "PROMPT_COMMAND=('last=$?' 'true')\n"}},
                    {},
                    "(exit 3)\recho \"[$last]\"" + kEnd,
                    "[3]"},
        StartupCase{"LastArgumentSurvivesThePrompt",
                    "/bin/bash",
                    {},
                    {},
                    {},
                    "echo one two >/dev/null\recho \"[$_]\"" + kEnd,
                    "[two]"},
        // bash-preexec before 0.6 put its hook ahead of ours, which then saw
        // its status instead of the command's.
        StartupCase{"EndMarkCarriesTheStatusAnEarlierHookSaved",
                    "/bin/bash",
                    {},
                    {{".bashrc", "__bp_precmd_invoke_cmd() { __bp_last_ret_value=$?; }\n"}},
                    {},
                    "PROMPT_COMMAND=__bp_precmd_invoke_cmd$'\\n'$PROMPT_COMMAND\r(exit 7)\r"
                    "echo '<'end'>'",
                    "\x1b]133;D;7\x07"},
        // The new folder's name is the last one's followed by the prompt's
        // first two characters, which the prompt loses: the folder and the
        // prompt strung together read as before, and the folder is still
        // reported.
        StartupCase{"FolderAndPromptChangingTogetherAreReported",
                    "/bin/bash",
                    {},
                    {},
                    {},
                    "mkdir a 'a\\['; cd a\rcd ../'a\\['; PS1=${PS1:2}\recho '<'end'>'",
                    "{HOME}/a\\[\x07"},
        StartupCase{"DumbTerminalIsNotMarked",
                    "/bin/bash",
                    {},
                    {},
                    {{"TERM", "dumb"}},
                    "echo \"[$TERM]\"" + kEnd,
                    "[dumb]",
                    false},
        StartupCase{"SourcingTwiceChangesNothing",
                    "/bin/bash",
                    {},
                    {{".bashrc", "PROMPT_COMMAND=mine\nmine() { :; }\n"}},
                    {{"MARLINTH_TEST_SCRIPT", "{SCRIPTS}/bash/marlinth.bash"}},
                    ". \"$MARLINTH_TEST_SCRIPT\"; echo \"[${PROMPT_COMMAND//$'\\n'/|}]\"" + kEnd,
                    "[__marlinth_end|mine|__marlinth_prompt]"}),
    test_support::CaseName());

// In the first zsh case M is set by a precmd hook, which runs before the first prompt, so "[hook]"
// shows that the user's hook ran as well as being listed. For fish, `set -q` succeeds silently on
// a set variable, so "unset" is printed only when it is missing. An empty XDG_DATA_DIRS is
// expected to end up unset, like a missing one.
INSTANTIATE_TEST_SUITE_P(
    ZshAndFish, ShellStartup,
    ::testing::Values(
        StartupCase{"ZshKeepsTheUsersZdotdirAndHooks",
                    "/bin/zsh",
                    {},
                    {{"zdot/.zshenv", "E=env\n"},
                     {"zdot/.zshrc", "R=rc\nmine() { M=hook }\nprecmd_functions+=(mine)\n"}},
                    {{"ZDOTDIR", "{HOME}/zdot"}},
                    "echo \"[$ZDOTDIR][$E][$R][$M][${precmd_functions[*]}]\"" + kEnd,
                    "[{HOME}/zdot][env][rc][hook][__marlinth_end mine __marlinth_prompt]"},
        StartupCase{"ZshWithoutZdotdir",
                    "/bin/zsh",
                    {},
                    {{".zshrc", "R=rc\n"}},
                    {},
                    "echo \"[${ZDOTDIR-unset}][$R]\"" + kEnd,
                    "[unset][rc]"},
        StartupCase{"ZshDumbTerminal",
                    "/bin/zsh",
                    {},
                    {{".zshrc", ""}},
                    {{"TERM", "dumb"}},
                    "echo \"[$TERM]\"" + kEnd,
                    "[dumb]",
                    false},
        StartupCase{"FishDataDirsUnset",
                    "/usr/bin/fish",
                    {},
                    {},
                    {},
                    "echo \"[$XDG_DATA_DIRS]\" (set -q XDG_DATA_DIRS; or echo unset)" + kEnd,
                    "[] unset"},
        StartupCase{"FishDataDirsEmpty",
                    "/usr/bin/fish",
                    {},
                    {},
                    {{"XDG_DATA_DIRS", ""}},
                    "echo \"[$XDG_DATA_DIRS]\" (set -q XDG_DATA_DIRS; or echo unset)" + kEnd,
                    "[] unset"},
        StartupCase{"FishDataDirsSet",
                    "/usr/bin/fish",
                    {},
                    {},
                    {{"XDG_DATA_DIRS", "/usr/share:/opt/x"}},
                    "echo \"[$XDG_DATA_DIRS]\"" + kEnd,
                    "[/usr/share:/opt/x]"}),
    test_support::CaseName());

// A shell that got the integration's environment but runs a command line
// instead of reading commands (started that way by hand, or by a tool that
// copied the environment) still has its start-up undo what the integration
// changed, and marks nothing.
struct NonInteractiveCase {
  std::string name;
  std::string program;
  std::vector<std::string> args;  // given after the integration was loaded
  // There is no way to remove a variable here, unlike in StartupCase. The cases for an unset
  // variable leave the list empty and rely on the test clearing the process's own values.
  std::vector<std::pair<std::string, std::string>> env;
  std::string expected;   // printed before "<end>" (with "{HOME}")
  std::string loaded_by;  // a variable the integration sets for this shell
};

void PrintTo(const NonInteractiveCase& c, std::ostream* out) {
  *out << c.name;
}

class NonInteractiveShell : public ::testing::TestWithParam<NonInteractiveCase> {};

// The integration is loaded for a command without arguments, and the "-c" arguments are put in
// afterwards. This order gives the shell the integration's environment with a command line that
// the loading step did not see.
TEST_P(NonInteractiveShell, UndoesTheIntegrationsChangesWithoutMarks) {
  const auto& c = GetParam();
  if (!fs::exists(c.program)) GTEST_SKIP() << c.program << " is not installed";
  TempDir home;
  const std::string h = home.path().string();
  fs::create_directories(home.path() / "run");
  fs::permissions(home.path() / "run", fs::perms::owner_all);
  test_support::EnvGuard env;
  env.set("XDG_RUNTIME_DIR", h + "/run");
  env.set("MARLINTH_INSTANCE", std::nullopt);
  // With these gone from the test process, a case's own list alone decides whether the user had a
  // value to be restored.
  for (std::string_view name : {"ZDOTDIR", "XDG_DATA_DIRS"})
    env.set(std::string(name), std::nullopt);

  ProgramCommand shell;
  shell.program = c.program;
  set_env(shell, "HOME", h);
  for (const auto& [name, value] : c.env) set_env(shell, name, with_start_paths(value, h));
  LaunchOptions launch;
  launch.integration = ShellIntegration::On;
  auto integrated = load_shell_integration(std::move(shell), launch);
  // This proves that the integration did change the environment. Otherwise the shell would have
  // nothing to undo and the case would pass without testing anything.
  ASSERT_EQ(program_env(integrated.command, c.loaded_by).kind, EnvLookup::Kind::Set);
  StartOptions options = start_options({24, 200, 0, 0});
  options.command = std::move(integrated.command);
  options.command.args = c.args;
  options.command.cwd = h;

  auto started = start_program(std::move(options));
  ASSERT_TRUE(started) << started.error().chain();
  Collected seen;
  collect_until(started->program_receiver, seen,
                [](const Collected& got) { return got.text.find("<end>") != std::string::npos; });
  // The expected text must stand directly before the marker's line, as in "[unset][]\r\n<end>", so
  // extra output between the two fails the case.
  EXPECT_NE(seen.text.find(with_start_paths(c.expected, h) + "\r\n<end>"), std::string::npos)
      << seen.text;
  // This is the start of any OSC sequence, so it rules out folder reports and titles as well as
  // prompt marks.
  EXPECT_EQ(seen.text.find("\x1b]"), std::string::npos) << seen.text;
  // No "exit" is typed, because a shell started with "-c" ends by itself after its command.
  collect_until(started->program_receiver, seen, [](const Collected&) { return false; });
}

// Each case checks two things: the user's variable has its former state, and the integration's
// helper variable is gone. An empty second bracket shows the latter for zsh and the word "clean"
// shows it for fish.
INSTANTIATE_TEST_SUITE_P(
    ZshAndFish, NonInteractiveShell,
    ::testing::Values(
        NonInteractiveCase{"ZshWithoutZdotdir",
                           "/bin/zsh",
                           {"-c", "echo \"[${ZDOTDIR-unset}][${MARLINTH_ZSH_ZDOTDIR-}]\"" + kEnd},
                           {},
                           "[unset][]",
                           "ZDOTDIR"},
        NonInteractiveCase{"ZshGetsTheUsersZdotdirBack",
                           "/bin/zsh",
                           {"-c", "echo \"[$ZDOTDIR][${MARLINTH_ZSH_ZDOTDIR-}]\"" + kEnd},
                           {{"ZDOTDIR", "{HOME}/zdot"}},
                           "[{HOME}/zdot][]",
                           "ZDOTDIR"},
        NonInteractiveCase{"FishDataDirsUnset",
                           "/usr/bin/fish",
                           {"-c",
                            "echo \"[$XDG_DATA_DIRS]\" (set -q XDG_DATA_DIRS; or echo unset) "
                            "(set -q MARLINTH_FISH_XDG_DIR; or echo clean)" +
                                kEnd},
                           {},
                           "[] unset clean",
                           "MARLINTH_FISH_XDG_DIR"},
        NonInteractiveCase{"FishDataDirsSet",
                           "/usr/bin/fish",
                           {"-c",
                            "echo \"[$XDG_DATA_DIRS]\" "
                            "(set -q MARLINTH_FISH_XDG_DIR; or echo clean)" +
                                kEnd},
                           {{"XDG_DATA_DIRS", "/usr/share:/opt/x"}},
                           "[/usr/share:/opt/x] clean",
                           "MARLINTH_FISH_XDG_DIR"}),
    test_support::CaseName());

}  // namespace
}  // namespace marlinth::session
