// Real bash, zsh and fish in real ptys with the integration loaded as a
// session loads it: the exact marks each writes, in order, for a first
// prompt, an empty line, a failing command, a folder with a blank, ";" and
// "#", and a two-line command. Each shell runs in a private HOME, XDG
// folders and runtime directory, with a marker prompt of its own.

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "pty_support.hpp"
#include "session/integration_folder.hpp"
#include "session/start_program.hpp"
#include "shells/program_name.hpp"
#include "support/case_name.hpp"
#include "support/env_guard.hpp"
#include "support/text_files.hpp"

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

std::string with_home_path(std::string text, const std::string& home) {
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
  test_support::EnvGuard env;
  env.set("XDG_RUNTIME_DIR", (home.path() / "XDG_RUNTIME_DIR").string());
  env.set("MARLINTH_INSTANCE", std::nullopt);

  auto started = start_program(std::move(options));
  ASSERT_TRUE(started) << started.error().chain();
  Collected seen;
  auto prompts = [&](size_t n) {
    collect_until(started->program_receiver, seen, [&](const Collected& got) {
      return test_support::count_in(got.text, c.prompt_end) >= n;
    });
    return test_support::count_in(seen.text, c.prompt_end) >= n;
  };
  ASSERT_TRUE(prompts(1)) << seen.text;
  const std::vector<std::string> inputs{"", "false", "cd 'a b;#'", "echo 'one", "two'"};
  size_t expected_prompts = 1;
  for (const auto& input : inputs) {
    ASSERT_EQ(started->input_sender.type(input + "\r"), InputQueued::Yes);
    if (input == "echo 'one") continue;  // the shell asks for the rest of the line
    ASSERT_TRUE(prompts(++expected_prompts)) << input << "\n" << seen.text;
  }
  std::vector<std::string> expected;
  for (const auto& mark : c.expected)
    expected.push_back(with_home_path(mark, home.path().string()));
  EXPECT_EQ(marks(seen.text), expected) << seen.text;

  // Programs started from the shell see none of the integration's variables.
  const size_t before = seen.text.size();
  ASSERT_EQ(started->input_sender.type("env; echo env-listed\r"), InputQueued::Yes);
  ASSERT_TRUE(prompts(++expected_prompts));
  const std::string listed = seen.text.substr(before);
  for (auto name : {"MARLINTH_BASH", "MARLINTH_ZSH", "MARLINTH_FISH",
                    "\nENV=", "\nZDOTDIR=", "\nXDG_DATA_DIRS="})
    EXPECT_EQ(listed.find(name), std::string::npos) << name << " in\n" << listed;
  ASSERT_EQ(started->input_sender.type("exit\r"), InputQueued::Yes);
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
    test_support::CaseName());

// A private HOME, XDG folders and runtime directory for one shell, the
// marker prompt "mrn> " in each shell's rc file, and the shell's output.
class PromptedShell {
 public:
  PromptedShell() {
    std::ofstream(home_.path() / ".bashrc") << "PS1='mrn> '\n";
    std::ofstream(home_.path() / ".bash_profile") << "PS1='mrn> '\n";
    std::ofstream(home_.path() / ".zshrc") << "PS1='mrn> '\n";
    fs::create_directories(home_.path() / "XDG_CONFIG_HOME/fish");
    std::ofstream(home_.path() / "XDG_CONFIG_HOME/fish/config.fish")
        << "function fish_prompt; printf 'mrn> '; end\nset -g fish_greeting\n";
    for (std::string_view name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                  "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
      auto folder = home_.path() / std::string(name);
      fs::create_directories(folder);
      fs::permissions(folder, fs::perms::owner_all);
      set_env(command_, std::string(name), folder.string());
    }
    set_env(command_, "HOME", home().string());
    for (std::string_view name :
         {"ENV", "HISTFILE", "ZDOTDIR", "XDG_DATA_DIRS", "PROMPT_COMMAND", "MARLINTH_INSTANCE"})
      remove_env(command_, std::string(name));
  }

  const fs::path& home() const { return home_.path(); }
  ProgramCommand& command() { return command_; }

  [[nodiscard]] bool start(ShellIntegration integration = ShellIntegration::Off) {
    StartOptions options = start_options({24, 200, 0, 0});
    options.command = command_;
    options.command.cwd = home().string();
    options.shell_integration = integration;
    auto started = start_program(std::move(options));
    if (!started) return false;
    started_.emplace(std::move(*started));
    return true;
  }
  // Types a line and waits for the prompt after it; the first call with no
  // line only waits for the first prompt.
  [[nodiscard]] bool type(const std::optional<std::string>& line) {
    if (line && started_->input_sender.type(*line + "\r") != InputQueued::Yes) return false;
    const size_t wanted = ++prompts_;
    collect_until(started_->program_receiver, seen_, [&](const Collected& got) {
      return test_support::count_in(got.text, "mrn> ") >= wanted;
    });
    return test_support::count_in(seen_.text, "mrn> ") >= wanted;
  }
  // Waits until `done` holds for the output so far.
  [[nodiscard]] bool wait_until(const std::function<bool(const std::string&)>& done) {
    collect_until(started_->program_receiver, seen_,
                  [&](const Collected& got) { return done(got.text); });
    return done(seen_.text);
  }
  const std::string& output() const { return seen_.text; }
  ~PromptedShell() {
    if (!started_) return;
    (void)started_->input_sender.type("exit\r");
    collect_until(started_->program_receiver, seen_, [](const Collected&) { return false; });
  }

 private:
  TempDir home_;
  ProgramCommand command_;
  std::optional<StartedSession> started_;
  Collected seen_;
  size_t prompts_ = 0;
};

// Loading the script by hand, as `marlinth shell-integration` says, with the
// real client on PATH: from the end of the rc file, or typed at a prompt.
struct ByHandCase {
  std::string name;
  std::string program;
  std::string rc_file;                   // relative to HOME; loads the script at its end
  std::string load;                      // the line that loads it
  bool typed;                            // the line is typed at the first prompt instead
  std::vector<std::string> after_false;  // the marks a failing command gives
};

void PrintTo(const ByHandCase& c, std::ostream* out) {
  *out << c.name;
}

class ByHand : public ::testing::TestWithParam<ByHandCase> {};

TEST_P(ByHand, LoadedScriptMarksTheNextCommand) {
  const auto& c = GetParam();
  if (!fs::exists(c.program)) GTEST_SKIP() << c.program << " is not installed";
  PromptedShell shell;
  if (!c.typed) std::ofstream(shell.home() / c.rc_file, std::ios::app) << c.load << "\n";
  shell.command().program = c.program;
  const char* path = std::getenv("PATH");
  set_env(shell.command(), "PATH",
          MARLINTH_BUILD_DIR "/src/cli:" + std::string(path ? path : "/usr/bin:/bin"));
  ASSERT_TRUE(shell.start());
  ASSERT_TRUE(shell.type(std::nullopt)) << shell.output();
  if (c.typed) {
    ASSERT_TRUE(shell.type(c.load)) << shell.output();
  }
  const size_t before = shell.output().size();
  ASSERT_TRUE(shell.type("false")) << shell.output();
  EXPECT_EQ(marks(shell.output().substr(before)), c.after_false) << shell.output();
  for (auto complaint : {"return", "rror", "not found", "No such"})
    EXPECT_EQ(shell.output().find(complaint), std::string::npos) << shell.output();
}

const std::string kBashLoad = "eval \"$(marlinth shell-integration bash)\"";
const std::string kZshLoad = "eval \"$(marlinth shell-integration zsh)\"";
const std::string kFishLoad = "marlinth shell-integration fish | source";
const std::vector<std::string> kBashFalse{"C", "D;1", "A", "B"};
const std::vector<std::string> kZshFalse{"C;cmdline_url=false", "D;1", "A ST", "B ST"};
const std::vector<std::string> kFishFalse{"C;cmdline_url=false", "D;1", "A", "B"};

INSTANTIATE_TEST_SUITE_P(
    Shells, ByHand,
    ::testing::Values(ByHandCase{"BashRc", "/bin/bash", ".bashrc", kBashLoad, false, kBashFalse},
                      ByHandCase{"BashPrompt", "/bin/bash", ".bashrc", kBashLoad, true, kBashFalse},
                      ByHandCase{"ZshRc", "/bin/zsh", ".zshrc", kZshLoad, false, kZshFalse},
                      ByHandCase{"ZshPrompt", "/bin/zsh", ".zshrc", kZshLoad, true, kZshFalse},
                      ByHandCase{"FishConfig", "/usr/bin/fish", "XDG_CONFIG_HOME/fish/config.fish",
                                 kFishLoad, false, kFishFalse},
                      ByHandCase{"FishPrompt", "/usr/bin/fish", "XDG_CONFIG_HOME/fish/config.fish",
                                 kFishLoad, true, kFishFalse}),
    test_support::CaseName());

// The text of each marked prompt: what lies between an OSC 133;A and the
// next OSC 133 sequence, which is the prompt's B when it is marked once.
std::vector<std::string> marked_prompts(std::string_view output) {
  constexpr std::string_view kStart = "\x1b]133;A";
  std::vector<std::string> out;
  for (size_t at = 0; (at = output.find(kStart, at)) != std::string_view::npos;) {
    at += kStart.size();
    if (output.substr(at).starts_with("\x07")) at += 1;
    if (output.substr(at).starts_with("\x1b\\")) at += 2;
    const size_t next = output.find("\x1b]133;", at);
    out.emplace_back(output.substr(at, next == std::string_view::npos ? next : next - at));
  }
  return out;
}

// A prompt changed at a prompt, or rebuilt before every prompt by the user's
// own hook as prompt frameworks do, is marked around its new text once.
struct ChangedPromptCase {
  std::string name;
  std::string program;
  std::string rc_file;               // relative to HOME
  std::string rc_text;               // appended to it
  std::vector<std::string> lines;    // typed one by one after the first prompt
  std::vector<std::string> prompts;  // the marked prompts they are answered with
};

void PrintTo(const ChangedPromptCase& c, std::ostream* out) {
  *out << c.name;
}

class ChangedPrompt : public ::testing::TestWithParam<ChangedPromptCase> {};

TEST_P(ChangedPrompt, IsMarkedOnceAroundItsNewText) {
  const auto& c = GetParam();
  if (!fs::exists(c.program)) GTEST_SKIP() << c.program << " is not installed";
  PromptedShell shell;
  std::ofstream(shell.home() / c.rc_file, std::ios::app) << c.rc_text;
  shell.command().program = c.program;
  test_support::EnvGuard env;
  env.set("XDG_RUNTIME_DIR", (shell.home() / "XDG_RUNTIME_DIR").string());
  env.set("MARLINTH_INSTANCE", std::nullopt);
  ASSERT_TRUE(shell.start(ShellIntegration::On));
  ASSERT_TRUE(shell.type(std::nullopt)) << shell.output();
  const size_t first = shell.output().size();
  for (const auto& line : c.lines) ASSERT_TRUE(shell.type(line)) << line << "\n" << shell.output();
  // The last prompt's end mark follows its text.
  ASSERT_TRUE(shell.wait_until([&](const std::string& text) {
    return test_support::count_in(text.substr(first), "\x1b]133;B") >= c.prompts.size();
  })) << shell.output();
  EXPECT_EQ(marked_prompts(std::string_view(shell.output()).substr(first)), c.prompts)
      << shell.output();
}

// "mrn''> " is typed so that the echo of a line is not taken for a prompt.
const std::string kZshRebuild =
    "rebuild() { PS1=\"$((++n)) mrn> \" }\nprecmd_functions+=(rebuild)\n";

const std::string kFishRedefine =
    "function redefine --on-event fish_prompt\n"
    "  set -ga shown x\n"
    "  if test (count $shown) -eq 3; function fish_prompt; printf 'new mrn> '; end; end\n"
    "end\n";

INSTANTIATE_TEST_SUITE_P(
    Shells, ChangedPrompt,
    ::testing::Values(ChangedPromptCase{"BashSetAtAPrompt",
                                        "/bin/bash",
                                        ".bashrc",
                                        "",
                                        {"PS1='new mrn''> '", "", "PS1='mrn''> '"},
                                        {"new mrn> ", "new mrn> ", "mrn> "}},
                      ChangedPromptCase{"BashRebuiltByPromptCommand",
                                        "/bin/bash",
                                        ".bashrc",
                                        "PROMPT_COMMAND='PS1=\"$((++n)) mrn> \"'\n",
                                        {"", ""},
                                        {"2 mrn> ", "3 mrn> "}},
                      ChangedPromptCase{"BashShowingTheStatus",
                                        "/bin/bash",
                                        ".bashrc",
                                        "PS1='[$?] mrn> '\n",
                                        {"false", "(exit 3)", "true"},
                                        {"[1] mrn> ", "[3] mrn> ", "[0] mrn> "}},
                      ChangedPromptCase{"BashShowingTheStatusAfterPromptCommand",
                                        "/bin/bash",
                                        ".bashrc",
                                        "PS1='[$?] mrn> '\nPROMPT_COMMAND='last=$?'\n",
                                        {"false", "(exit 3)", "true"},
                                        {"[1] mrn> ", "[3] mrn> ", "[0] mrn> "}},
                      ChangedPromptCase{"BashShowingTheStatusAfterPromptCommands",
                                        "/bin/bash",
                                        ".bashrc",
                                        "PS1='[$?] mrn> '\nPROMPT_COMMAND=('last=$?' true)\n",
                                        {"false", "(exit 3)", "true"},
                                        {"[1] mrn> ", "[3] mrn> ", "[0] mrn> "}},
                      ChangedPromptCase{"ZshSetAtAPrompt",
                                        "/bin/zsh",
                                        ".zshrc",
                                        "",
                                        {"PS1='new mrn''> '", "", "PS1='mrn''> '"},
                                        {"new mrn> ", "new mrn> ", "mrn> "}},
                      ChangedPromptCase{"ZshRebuiltByAPrecmdHook",
                                        "/bin/zsh",
                                        ".zshrc",
                                        kZshRebuild,
                                        {"", "PS1='new mrn''> '", ""},
                                        {"2 mrn> ", "3 mrn> ", "4 mrn> "}},
                      ChangedPromptCase{"FishPromptFunctionDefinedAtAPrompt",
                                        "/usr/bin/fish",
                                        "XDG_CONFIG_HOME/fish/config.fish",
                                        "",
                                        {"function fish_prompt; printf 'new mrn''> '; end", ""},
                                        {"new mrn> ", "new mrn> "}},
                      // Redefined by the user's own hook at the third prompt,
                      // which follows an empty line: that prompt is drawn
                      // unmarked, and the next ones are marked again.
                      ChangedPromptCase{"FishPromptFunctionRedefinedByAPromptHook",
                                        "/usr/bin/fish",
                                        "XDG_CONFIG_HOME/fish/config.fish",
                                        kFishRedefine,
                                        {"", "", "", ""},
                                        {"mrn> ", "new mrn> ", "new mrn> "}}),
    test_support::CaseName());

// A WSL distribution runs the start script with its POSIX sh: it starts the
// user's login shell, from the password database, as a login shell with the
// integration loaded from the folder it is given.
TEST(WslStartScript, StartsTheLoginShellWithTheIntegration) {
  const passwd* user = ::getpwuid(::getuid());
  const std::string login = user && user->pw_shell ? user->pw_shell : "";
  if (shells::program_name(login) != "bash") GTEST_SKIP() << "the login shell is " << login;
  if (!fs::exists("/usr/bin/dash")) GTEST_SKIP() << "dash is not installed";
  PromptedShell shell;
  auto folder = ensure_integration_folder_in((shell.home() / "XDG_RUNTIME_DIR").string());
  ASSERT_TRUE(folder) << folder.error().chain();
  shell.command().program = "/usr/bin/dash";
  shell.command().args = {*folder + "/wsl/start.sh"};
  set_env(shell.command(), "MARLINTH_WSL_DIR", *folder);
  ASSERT_TRUE(shell.start());
  ASSERT_TRUE(shell.type(std::nullopt)) << shell.output();
  ASSERT_TRUE(shell.type("false")) << shell.output();
  const std::string home = shell.home().string();
  EXPECT_EQ(marks(shell.output()),
            (std::vector<std::string>{"7:" + home, "A", "B", "C", "D;1", "A", "B"}))
      << shell.output();
  const size_t before = shell.output().size();
  ASSERT_TRUE(shell.type("shopt -q login_shell && echo \"[$0][${ENV-no env}]\""));
  EXPECT_NE(shell.output().find("[" + login + "][no env]", before), std::string::npos)
      << shell.output();
}

}  // namespace
}  // namespace marlinth::session
