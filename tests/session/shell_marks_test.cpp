// Real bash, zsh and fish in real ptys with the integration loaded as a
// session loads it: the exact marks each writes, in order, for a first
// prompt, an empty line, a failing command, a folder with a blank, ";" and
// "#", and a two-line command. Each shell runs in a private HOME, XDG
// folders and runtime directory, with a marker prompt of its own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "env_support.hpp"
#include "pty_support.hpp"
#include "session/start_program.hpp"

namespace marlinth::session {
namespace {

namespace fs = std::filesystem;
using testing::collect_until;
using testing::Collected;
using testing::TempDir;

// The marks in the output, in order, each as a short word: "A", "B", "C",
// "C;cmdline_url=...", "D;1", "7:/path" (the file URL's path), with "ST"
// appended where the mark ended with ST instead of BEL.
std::vector<std::string> marks(std::string_view output) {
  std::vector<std::string> out;
  for (size_t at = 0; (at = output.find("\x1b]", at)) != std::string_view::npos;) {
    size_t body = at + 2;
    size_t bel = output.find('\x07', body);
    size_t st = output.find("\x1b\\", body);
    size_t end = std::min(bel, st);
    if (end == std::string_view::npos) break;
    std::string text(output.substr(body, end - body));
    const bool with_st = st < bel;
    at = end + 1;
    if (text.starts_with("133;")) {
      text = text.substr(4);
    } else if (text.starts_with("7;file://")) {
      size_t path = text.find('/', 9);
      text = "7:" + (path == std::string::npos ? std::string() : text.substr(path));
    } else {
      continue;
    }
    out.push_back(with_st ? text + " ST" : text);
  }
  return out;
}

size_t count(std::string_view text, std::string_view part) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(part, at)) != std::string_view::npos; at += part.size()) ++n;
  return n;
}

struct MarksCase {
  std::string name;
  std::string program;
  std::vector<std::string> args;
  // The prompt's end mark as this shell writes it.
  std::string prompt_end;
  std::vector<std::string> expected;  // "{HOME}" for the home folder's encoded path
};

void PrintTo(const MarksCase& c, std::ostream* out) {
  *out << c.name;
}

class ShellMarks : public ::testing::TestWithParam<MarksCase> {};

std::string filled(std::string text, const std::string& home) {
  for (size_t at; (at = text.find("{HOME}")) != std::string::npos;) text.replace(at, 6, home);
  return text;
}

TEST_P(ShellMarks, ExactMarksForEachKindOfCommand) {
  const auto& c = GetParam();
  if (!fs::exists(c.program)) GTEST_SKIP() << c.program << " is not installed";
  TempDir home;
  fs::create_directory(home.path() / "a b;#");
  std::ofstream(home.path() / ".bashrc") << "PS1='mrn$ '\n";
  std::ofstream(home.path() / ".zshrc") << "PS1='mrn%% '\n";
  fs::create_directories(home.path() / "XDG_CONFIG_HOME/fish");
  std::ofstream(home.path() / "XDG_CONFIG_HOME/fish/config.fish")
      << "function fish_prompt; printf 'mrn> '; end\nset -g fish_greeting\n";

  StartOptions options = start_options({24, 200, 0, 0});
  options.command.program = c.program;
  options.command.args = c.args;
  options.command.cwd = home.path().string();
  options.shell_integration = ShellIntegration::On;
  for (std::string_view name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
    auto folder = home.path() / std::string(name);
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    set_env(options.command, std::string(name), folder.string());
  }
  set_env(options.command, "HOME", home.path().string());
  for (std::string_view name : {"ENV", "HISTFILE", "ZDOTDIR", "XDG_DATA_DIRS", "PROMPT_COMMAND"})
    remove_env(options.command, std::string(name));
  // The folder is written into the runtime directory the session host sees.
  testing::EnvOverride env;
  env.set("XDG_RUNTIME_DIR", (home.path() / "XDG_RUNTIME_DIR").string());
  env.set("MARLINTH_INSTANCE", std::nullopt);

  auto started = start_program(std::move(options));
  ASSERT_TRUE(started) << started.error().chain();
  Collected seen;
  auto prompts = [&](size_t n) {
    collect_until(started->program_receiver, seen,
                  [&](const Collected& got) { return count(got.text, c.prompt_end) >= n; });
    return count(seen.text, c.prompt_end) >= n;
  };
  ASSERT_TRUE(prompts(1)) << seen.text;
  const std::vector<std::string> inputs{"", "false", "cd 'a b;#'", "echo 'one", "two'"};
  size_t expected_prompts = 1;
  for (const auto& input : inputs) {
    ASSERT_TRUE(started->input_sender.send(input + "\r"));
    if (input == "echo 'one") continue;  // the shell asks for the rest of the line
    ASSERT_TRUE(prompts(++expected_prompts)) << input << "\n" << seen.text;
  }
  std::vector<std::string> expected;
  for (const auto& mark : c.expected) expected.push_back(filled(mark, home.path().string()));
  EXPECT_EQ(marks(seen.text), expected) << seen.text;

  // Programs started from the shell see none of the integration's variables.
  const size_t before = seen.text.size();
  ASSERT_TRUE(started->input_sender.send("env; echo env-listed\r"));
  ASSERT_TRUE(prompts(++expected_prompts));
  const std::string listed = seen.text.substr(before);
  for (auto name : {"MARLINTH_BASH", "MARLINTH_ZSH", "MARLINTH_FISH",
                    "\nENV=", "\nZDOTDIR=", "\nXDG_DATA_DIRS="})
    EXPECT_EQ(listed.find(name), std::string::npos) << name << " in\n" << listed;
  ASSERT_TRUE(started->input_sender.send("exit\r"));
  collect_until(started->program_receiver, seen, [](const Collected&) { return false; });
}

// The expected marks. bash marks every prompt but the first with the last
// status (an empty line included: its 0 follows no output start, and the
// terminal ignores it); zsh and fish only after a command ran.
INSTANTIATE_TEST_SUITE_P(
    Shells, ShellMarks,
    ::testing::Values(MarksCase{"bash",
                                "/bin/bash",
                                {},
                                "\x1b]133;B\x07",
                                {"7:{HOME}", "A", "B",                          //
                                 "D;0", "A", "B",                               //
                                 "C", "D;1", "A", "B",                          //
                                 "C", "D;0", "7:{HOME}/a%20b%3B%23", "A", "B",  //
                                 "C", "D;0", "A", "B"}},
                      MarksCase{
                          "zsh",
                          "/bin/zsh",
                          {},
                          "\x1b]133;B\x1b\\",
                          {"7:{HOME}", "A ST", "B ST",                                         //
                           "A ST", "B ST",                                                     //
                           "C;cmdline_url=false", "D;1", "A ST", "B ST",                       //
                           "C;cmdline_url=cd%20'a%20b%3B%23'", "D;0", "7:{HOME}/a%20b%3B%23",  //
                           "A ST", "B ST",                                                     //
                           "C;cmdline_url=echo%20'one%0Atwo'", "D;0", "A ST", "B ST"}},
                      MarksCase{"fish",
                                "/usr/bin/fish",
                                {},
                                "\x1b]133;B\x07",
                                {"7:{HOME}", "A", "B",                                            //
                                 "A", "B",                                                        //
                                 "C;cmdline_url=false", "D;1", "A", "B",                          //
                                 "C;cmdline_url=cd%20%27a%20b%3B%23%27", "7:{HOME}/a%20b%3B%23",  //
                                 "D;0", "A", "B",                                                 //
                                 "C;cmdline_url=echo%20%27one%0Atwo%27", "D;0", "A", "B"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace marlinth::session
