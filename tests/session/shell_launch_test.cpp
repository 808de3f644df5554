// What load_shell_integration makes of each launch: a table of programs,
// arguments, options and environments, and the command each must become.
// The scripts' folder is written for real, in a private runtime directory.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "session/shell_integration.hpp"
#include "shells/child_output.hpp"
#include "shells/fake_system.hpp"
#include "shells/integration_scripts.hpp"
#include "support/case_name.hpp"
#include "support/env_guard.hpp"

namespace marlinth::session {
namespace {

namespace fs = std::filesystem;
using shells::CmdClink;
using shells::RegValue;
using shells::testing::FakeSystem;

// An empty IFS and set -f stop the unquoted $f from being split or globbed, so a folder with
// spaces stays one word. If the start script cannot be read, the line falls back to the user's
// login shell, field 7 of the passwd entry, or /bin/sh when that is empty.
constexpr std::string_view kWslLoader =
    "IFS=;set -f;f=$MARLINTH_WSL_DIR/wsl/start.sh;[ -r $f ]&&exec sh $f;"
    "s=$(getent passwd $(id -un)|cut -d: -f7);exec ${s:-/bin/sh} -l";
// WSLENV lists the variables that cross from Windows into WSL, and /p has a path translated on the
// way. Without these names the variables would not reach the Linux side.
constexpr std::string_view kWslItems =
    "MARLINTH_SESSION:MARLINTH_CLI/p:TERM_PROGRAM:TERM_PROGRAM_VERSION";
// Written in cmd's PROMPT codes, where $e is Escape and $P the current folder. D closes the
// previous command before A opens the new prompt, since cmd has no hook of its own at a command's
// end; 9;9 reports the folder.
const std::string kPrefix = "$e]133;D$e\\$e]133;A$e\\$e]9;9;\"$P\"$e\\";
// The B mark follows the user's prompt text and tells where the typed command begins.
const std::string kSuffix = "$e]133;B$e\\";

// One row of the tables. The rows fill it by position, so a field added or moved in the middle
// shifts every row; the last three have defaults and can be left off.
struct LaunchCase {
  std::string name;
  std::string program;
  std::vector<std::string> args;
  LaunchOptions options;
  // Variables of the session host: a value, or none to unset.
  std::map<std::string, std::optional<std::string>> host_env;
  std::optional<std::string> cwd;
  // Fills the fake Windows registry, files and environment. An empty function leaves the fake as
  // constructed.
  std::function<void(FakeSystem&)> windows;
  // Expected, with "{F}" standing for the scripts' folder.
  std::vector<std::string> args_after;
  // Compared as a list, so the order of the changes counts as well as their content.
  std::vector<std::string> env_after;  // "NAME=VALUE" in list order
  // Kept apart from args_after: the cmd cases expect a whole /k command line here, with its quotes
  // exactly as written.
  std::optional<std::string> last_arg = std::nullopt;
  // None means the working directory stays as the case gave it, not that it is cleared.
  std::optional<std::string> cwd_after = std::nullopt;
  bool guess_output_start = false;
};

// googletest finds this by the type's namespace and uses it in failure messages; otherwise it
// would dump the struct's raw bytes.
void PrintTo(const LaunchCase& c, std::ostream* out) {
  *out << c.name;
}

// Builds the options with integration on. The defaults leave the shell ID and init command unset
// and Clink on Auto, so a row names only what it varies.
LaunchOptions on(std::optional<std::string> shell_id = std::nullopt,
                 std::optional<std::string> init = std::nullopt, CmdClink clink = CmdClink::Auto) {
  return {std::move(shell_id), std::move(init), clink, ShellIntegration::On};
}
// The same with integration off. Such launches can still change the command: init lines, WSL
// folders and Clink settings apply without the integration.
LaunchOptions off(std::optional<std::string> shell_id = std::nullopt,
                  std::optional<std::string> init = std::nullopt, CmdClink clink = CmdClink::Auto) {
  return {std::move(shell_id), std::move(init), clink, ShellIntegration::Off};
}

// Every variable a launch reads, unset unless a case sets it.
const std::vector<std::string> kReadVariables{
    "ENV",    "HISTFILE",   "HOME",   "ZDOTDIR",     "XDG_DATA_DIRS",
    "PROMPT", "CLINK_PATH", "WSLENV", "USERPROFILE", "MARLINTH_INSTANCE"};

// Holds a folder of fake bash programs shared by the tests of a suite. Each instantiation below is
// a suite of its own, and so are the plain TEST_F tests, so the folder is made and removed once
// for each of them.
class Launch : public ::testing::TestWithParam<LaunchCase> {
 protected:
  static void SetUpTestSuite() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/mrn-launch-XXXXXX";
    root_ = new fs::path(::mkdtemp(pattern));
    auto script = [](const char* name, const char* text) {
      // The stream is a temporary and closes at the end of this statement. Linux refuses to
      // execute a file that is still open for writing.
      std::ofstream(*root_ / name) << "#!/bin/sh\n" << text << "\n";
      ::chmod((*root_ / name).c_str(), 0755);
    };
    script("bash", "echo 'GNU bash, version 3.2.57(1)-release'");  // bash 3
    fs::create_directory(*root_ / "noversion");
    // Names a number but lacks the word "version" that bash's own banner has; the matching case
    // expects such a program to be left alone.
    script("noversion/bash", "echo 'GNU bash 5.2'");
    fs::create_directory(*root_ / "hung");
    // Never answers within a test's time. With exec the shell itself becomes the sleep, so ending
    // that one process leaves no child behind.
    script("hung/bash", "exec sleep 1000");
  }
  static void TearDownTestSuite() {
    fs::remove_all(*root_);
    delete root_;
  }
  static fs::path* root_;
};
fs::path* Launch::root_ = nullptr;

// Replaces every "{F}", three characters long, with the folder. The search starts over after each
// replacement, so the folder itself must not contain "{F}" or the loop would not end.
std::string with_folder_path(std::string text, const std::string& folder) {
  for (size_t at; (at = text.find("{F}")) != std::string::npos;) text.replace(at, 3, folder);
  return text;
}

TEST_P(Launch, BecomesTheExpectedCommand) {
  const auto& c = GetParam();
  test_support::EnvGuard env;
  char pattern[] = "/tmp/mrn-run-XXXXXX";
  const fs::path runtime = ::mkdtemp(pattern);
  env.set("XDG_RUNTIME_DIR", runtime.string());
  // Cleared first and set from the case afterwards, so that a HISTFILE or ZDOTDIR in the tester's
  // own shell cannot change a result. The other order would wipe out the case's values.
  for (const auto& name : kReadVariables) env.set(name, std::nullopt);
  for (const auto& [name, value] : c.host_env) env.set(name, value);
  // The folder's name carries the version of the scripts, so the expected path is built from the
  // same function instead of a fixed number.
  const std::string folder =
      (runtime / "marlinth" / ("shell-integration-" + shells::integration_version())).string();

  ProgramCommand command;
  // In a program path "{F}" means the folder of fake shells, while in the expected values it means
  // the scripts' folder. "{F}/hung/bash" thus runs the fake that sleeps.
  command.program = with_folder_path(c.program, root_->string());
  command.args = c.args;
  command.cwd = c.cwd;
  FakeSystem windows;
  if (c.windows) c.windows(windows);
  // The command is moved away here, so the checks below compare against the case and not against
  // it.
  auto result = load_shell_integration(std::move(command), c.options, windows);

  std::vector<std::string> args_after;
  for (const auto& arg : c.args_after) args_after.push_back(with_folder_path(arg, folder));
  EXPECT_EQ(result.command.args, args_after);
  std::vector<std::string> env_after;
  // A change without a value becomes "NAME removed". No row expects that text, so an unplanned
  // removal fails the case.
  for (const auto& change : result.command.env)
    env_after.push_back(change.name + (change.value ? "=" + *change.value : " removed"));
  std::vector<std::string> expected_env;
  for (const auto& change : c.env_after) expected_env.push_back(with_folder_path(change, folder));
  EXPECT_EQ(env_after, expected_env);
  EXPECT_EQ(result.command.last_arg, c.last_arg);
  // For a row without cwd_after this checks that the folder was passed through untouched.
  EXPECT_EQ(result.command.cwd, c.cwd_after ? c.cwd_after : c.cwd);
  EXPECT_EQ(result.guess_output_start, c.guess_output_start);
  fs::remove_all(runtime);
}

// What bash gets when HOME is /home/u and HISTFILE is unset. In POSIX mode an interactive bash
// reads the file named by ENV, which is how the script gets loaded. That mode also defaults to
// another history file, so the usual one is named outright.
const std::vector<std::string> kBashEnv{"ENV={F}/bash/marlinth.bash", "MARLINTH_BASH_INJECT=1",
                                        "MARLINTH_BASH_HISTFILE=1",
                                        "HISTFILE=/home/u/.bash_history"};
const std::map<std::string, std::optional<std::string>> kHome{{"HOME", "/home/u"}};

// Shows what moves from arguments into variables. --posix goes first; --norc and --noprofile leave
// the list and join MARLINTH_BASH_INJECT; a --rcfile path goes to MARLINTH_BASH_RCFILE with its ~
// unexpanded, and an older ENV is kept in MARLINTH_BASH_ENV. Without HOME no HISTFILE is set, and
// one already set is left alone. The Unchanged rows expect the arguments back as given and no
// variables, as with -c or an --rcfile that lacks its file.
INSTANTIATE_TEST_SUITE_P(
    Bash, Launch,
    ::testing::Values(
        LaunchCase{"Plain", "/usr/bin/bash", {}, on(), kHome, {}, {}, {"--posix"}, kBashEnv},
        LaunchCase{"Login", "bash", {"-l"}, on(), kHome, {}, {}, {"--posix", "-l"}, kBashEnv},
        LaunchCase{"NoRc",
                   "/usr/bin/bash",
                   {"--norc", "-i", "--noprofile"},
                   on(),
                   {},
                   {},
                   {},
                   {"--posix", "-i"},
                   {"ENV={F}/bash/marlinth.bash", "MARLINTH_BASH_INJECT=1 --norc --noprofile",
                    "MARLINTH_BASH_HISTFILE=1"}},
        LaunchCase{"RcFileAsGiven",
                   "/usr/bin/bash",
                   {"--rcfile", "~/my rc"},
                   on(),
                   {{"ENV", "/old env"}, {"HISTFILE", "/h"}},
                   {},
                   {},
                   {"--posix"},
                   {"ENV={F}/bash/marlinth.bash", "MARLINTH_BASH_INJECT=1",
                    "MARLINTH_BASH_ENV=/old env", "MARLINTH_BASH_RCFILE=~/my rc"}},
        LaunchCase{"CommandLineUnchanged",
                   "/usr/bin/bash",
                   {"-c", "x"},
                   on(),
                   {},
                   {},
                   {},
                   {"-c", "x"},
                   {}},
        LaunchCase{"RcFileWithoutAFileUnchanged",
                   "/usr/bin/bash",
                   {"-l", "--rcfile"},
                   on(),
                   {},
                   {},
                   {},
                   {"-l", "--rcfile"},
                   {}},
        LaunchCase{"NotUtf8ArgumentUnchanged",
                   "/usr/bin/bash",
                   {"-l\xff"},
                   on(),
                   {},
                   {},
                   {},
                   {"-l\xff"},
                   {}},
        LaunchCase{"Bash3Unchanged", "{F}/bash", {}, on(), {}, {}, {}, {}, {}},
        LaunchCase{"NoVersionUnchanged", "{F}/noversion/bash", {}, on(), {}, {}, {}, {}, {}},
        LaunchCase{"HungProbeUnchanged", "{F}/hung/bash", {}, on(), {}, {}, {}, {}, {}},
        LaunchCase{"IntegrationOffUnchanged", "/usr/bin/bash", {}, off(), {}, {}, {}, {}, {}}),
    test_support::CaseName());

// Zsh finds the scripts through ZDOTDIR, and the old value is saved even when empty, because empty
// and unset are different rows. Fish gets its folder in front of XDG_DATA_DIRS: "/a:/b" becomes
// "{F}/fish:/a:/b", while an empty value is filled with the standard two folders and marked with
// MARLINTH_FISH_XDG_UNSET. PowerShell runs init through -NoExit -Command after the user's own
// arguments, also with integration off.
INSTANTIATE_TEST_SUITE_P(
    ZshFishPowerShell, Launch,
    ::testing::Values(
        LaunchCase{"ZshKeepsASetZdotdir",
                   "zsh",
                   {"-L"},
                   on(),
                   {{"ZDOTDIR", "/z"}},
                   {},
                   {},
                   {"-L"},
                   {"ZDOTDIR={F}/zsh", "MARLINTH_ZSH_ZDOTDIR=/z"}},
        LaunchCase{"ZshKeepsAnEmptyZdotdir",
                   "zsh",
                   {},
                   on(),
                   {{"ZDOTDIR", ""}},
                   {},
                   {},
                   {},
                   {"ZDOTDIR={F}/zsh", "MARLINTH_ZSH_ZDOTDIR="}},
        LaunchCase{"ZshWithoutZdotdir",
                   "/bin/zsh",
                   {"--login", "-i"},
                   on(),
                   {},
                   {},
                   {},
                   {"--login", "-i"},
                   {"ZDOTDIR={F}/zsh"}},
        LaunchCase{
            "ZshRunningACommandUnchanged", "zsh", {"-c", "x"}, on(), {}, {}, {}, {"-c", "x"}, {}},
        LaunchCase{"FishWithEmptyDataDirs",
                   "fish",
                   {},
                   on(),
                   {{"XDG_DATA_DIRS", ""}},
                   {},
                   {},
                   {},
                   {"XDG_DATA_DIRS={F}/fish:/usr/local/share:/usr/share",
                    "MARLINTH_FISH_XDG_DIR={F}/fish", "MARLINTH_FISH_XDG_UNSET=1"}},
        LaunchCase{"FishWithDataDirs",
                   "fish",
                   {"-l"},
                   on(),
                   {{"XDG_DATA_DIRS", "/a:/b"}},
                   {},
                   {},
                   {"-l"},
                   {"XDG_DATA_DIRS={F}/fish:/a:/b", "MARLINTH_FISH_XDG_DIR={F}/fish"}},
        LaunchCase{"FishOffUnchanged", "fish", {}, off(), {}, {}, {}, {}, {}},
        LaunchCase{"PowerShellOutsideItsListRunsInit",
                   "pwsh",
                   {"-Command", "x"},
                   on(std::nullopt, "Set-Location C:\\"),
                   {},
                   {},
                   {},
                   {"-Command", "x", "-NoExit", "-Command", "Set-Location C:\\"},
                   {}},
        LaunchCase{"PowerShellOffRunsInit",
                   "powershell.exe",
                   {},
                   off(std::nullopt, "init"),
                   {},
                   {},
                   {},
                   {"-NoExit", "-Command", "init"},
                   {}},
        LaunchCase{"PowerShellOffWithoutInitUnchanged", "pwsh", {}, off(), {}, {}, {}, {}, {}}),
    test_support::CaseName());

INSTANTIATE_TEST_SUITE_P(
    Wsl, Launch,
    ::testing::Values(LaunchCase{"AloneWithoutCwd",
                                 "C:\\Windows\\System32\\wsl.exe",
                                 {},
                                 on(),
                                 {},
                                 {},
                                 {},
                                 {"--cd", "~", "-e", "sh", "-c", std::string(kWslLoader)},
                                 {"MARLINTH_WSL_DIR={F}",
                                  "WSLENV=" + std::string(kWslItems) + ":MARLINTH_WSL_DIR/p"}},
                      LaunchCase{"DistributionWithoutWslIdUnchanged",
                                 "wsl",
                                 {"-d", "Debian"},
                                 on(),
                                 {},
                                 {},
                                 {},
                                 {"-d", "Debian"},
                                 {}},
                      LaunchCase{"UncFolderOfTheDistribution",
                                 "wsl.exe",
                                 {"-d", "Ubuntu"},
                                 off("wsl:Ubuntu"),
                                 {{"WSLENV", "A/u"}, {"USERPROFILE", "C:\\Users\\u"}},
                                 "\\\\wsl.localhost\\Ubuntu\\home\\u",
                                 {},
                                 {"-d", "Ubuntu", "--cd", "/home/u"},
                                 {"WSLENV=A/u:" + std::string(kWslItems)},
                                 std::nullopt,
                                 "C:\\Users\\u"},
                      LaunchCase{"UncFolderOfAnotherDistribution",
                                 "wsl.exe",
                                 {"-d", "Debian"},
                                 off("wsl:Debian"),
                                 {},
                                 "\\\\wsl$\\Ubuntu\\home\\u",
                                 {},
                                 {"-d", "Debian", "--cd", "~"},
                                 {"WSLENV=" + std::string(kWslItems)}},
                      LaunchCase{"WindowsFolderAsItIs",
                                 "wsl",
                                 {},
                                 off(),
                                 {},
                                 "C:\\work",
                                 {},
                                 {"--cd", "C:\\work"},
                                 {"WSLENV=" + std::string(kWslItems)}}),
    test_support::CaseName());

// Clink is on the disk but nothing starts it: Auto must not count on it, while Inject can find and
// run it.
void clink_installed(FakeSystem& s) {
  s.env["ProgramFiles(x86)"] = "C:\\PF86";
  s.files.insert("C:\\PF86\\clink\\clink.bat");
}
// Clink is started by the AutoRun value, which cmd runs whenever it opens, so here Auto can expect
// it to be loaded.
void clink_in_autorun(FakeSystem& s) {
  s.set_value("HKCU\\Software\\Microsoft\\Command Processor", "AutoRun",
              RegValue(std::string("\"C:\\c\\clink.bat\" inject --autorun")));
  s.files.insert("C:\\c\\clink.bat");
}

// guess_output_start is expected only where the prompt marks are set and Clink will not be
// running: Off with integration, and Auto with Clink merely installed. A PROMPT that already
// carries the marks is not wrapped twice; its inner $N$G is taken out and saved. CLINK_PATH gets
// the folder in front, "x" becoming "{F}/cmd;x". Inject joins Clink and init with & inside one
// outer pair of quotes, which cmd strips after /k, but arguments from the user leave the command
// alone.
INSTANTIATE_TEST_SUITE_P(
    Cmd, Launch,
    ::testing::Values(LaunchCase{"OffWithFolder",
                                 "cmd.exe",
                                 {},
                                 on(std::nullopt, std::nullopt, CmdClink::Off),
                                 {},
                                 {},
                                 clink_in_autorun,
                                 {},
                                 {"CLINK_NOAUTORUN=1", "PROMPT=" + kPrefix + "$P$G" + kSuffix,
                                  "MARLINTH_CMD_PROMPT=$P$G"},
                                 std::nullopt,
                                 std::nullopt,
                                 true},
                      LaunchCase{"OffWithoutFolder",
                                 "cmd",
                                 {},
                                 off(std::nullopt, std::nullopt, CmdClink::Off),
                                 {},
                                 {},
                                 {},
                                 {},
                                 {"CLINK_NOAUTORUN=1"}},
                      LaunchCase{"AutoWithClinkOnlyInstalled",
                                 "cmd.exe",
                                 {},
                                 on(),
                                 {{"PROMPT", "$T$G"}, {"CLINK_PATH", "x"}},
                                 {},
                                 clink_installed,
                                 {},
                                 {"PROMPT=" + kPrefix + "$T$G" + kSuffix,
                                  "MARLINTH_CMD_PROMPT=$T$G", "CLINK_PATH={F}/cmd;x"},
                                 std::nullopt,
                                 std::nullopt,
                                 true},
                      LaunchCase{"AutoWithClinkInAutoRun",
                                 "cmd.exe",
                                 {},
                                 on(),
                                 {{"PROMPT", kPrefix + "$N$G" + kSuffix}},
                                 {},
                                 clink_in_autorun,
                                 {},
                                 {"PROMPT=" + kPrefix + "$N$G" + kSuffix,
                                  "MARLINTH_CMD_PROMPT=$N$G", "CLINK_PATH={F}/cmd"}},
                      LaunchCase{
                          "InjectWithInit",
                          "cmd.exe",
                          {},
                          off(std::nullopt, "vsdev.bat", CmdClink::Inject),
                          {},
                          {},
                          clink_installed,
                          {},
                          {},
                          "/k \"\"C:\\PF86\\clink\\clink.bat\" inject --quiet & vsdev.bat\""},
                      LaunchCase{"InjectAlone",
                                 "cmd.exe",
                                 {},
                                 on(std::nullopt, std::nullopt, CmdClink::Inject),
                                 {},
                                 {},
                                 clink_installed,
                                 {},
                                 {"PROMPT=" + kPrefix + "$P$G" + kSuffix,
                                  "MARLINTH_CMD_PROMPT=$P$G", "CLINK_PATH={F}/cmd"},
                                 "/k \"\"C:\\PF86\\clink\\clink.bat\" inject --quiet\""},
                      LaunchCase{"InjectButTheUserGaveArguments",
                                 "cmd.exe",
                                 {"/c", "dir"},
                                 off(std::nullopt, "init", CmdClink::Inject),
                                 {},
                                 {},
                                 clink_installed,
                                 {"/c", "dir"},
                                 {}}),
    test_support::CaseName());

// A TEST_F on a fixture with parameters has no parameter, so GetParam must not be called in these
// tests. This one decodes the command with a separate program instead of comparing base64 text.
TEST_F(Launch, PowerShellLoaderIsUtf16Base64WithApostrophesDoubled) {
  test_support::EnvGuard env;
  // The apostrophe ends up in the folder's path, and so inside the single-quoted string of the
  // PowerShell loader.
  char pattern[] = "/tmp/mrn-it's-XXXXXX";
  const fs::path runtime = ::mkdtemp(pattern);
  env.set("XDG_RUNTIME_DIR", runtime.string());
  env.set("MARLINTH_INSTANCE", std::nullopt);
  ProgramCommand command;
  command.program = "C:\\Program Files\\PowerShell\\7\\pwsh.exe";
  command.args = {"-NoLogo"};
  // The init line ends in a comment, which would swallow the loader if both shared a line. The é
  // shows that text beyond ASCII survives the UTF-16 step.
  auto result = load_shell_integration(std::move(command), on(std::nullopt, "cd ~ # é"));
  // An assertion that stops the test, because index 3 is read further down.
  ASSERT_EQ(result.command.args.size(), 4u);
  EXPECT_EQ(result.command.args[1], "-NoExit");
  EXPECT_EQ(result.command.args[2], "-EncodedCommand");
  const std::vector<std::string> decode{
      "-c",
      "import base64,sys; sys.stdout.write(base64.b64decode(sys.argv[1]).decode('utf-16-le'))",
      result.command.args[3]};
  auto decoded = shells::run_for_output("python3", decode, {std::chrono::seconds(60), 1 << 16});
  ASSERT_TRUE(decoded && decoded->exited_zero);
  std::string script = runtime.string() + "/marlinth/shell-integration-" +
                       shells::integration_version() + "/powershell/marlinth.ps1";
  std::string doubled;
  // Inside single quotes PowerShell reads two apostrophes as one, so "it's" must appear as
  // "it''s".
  for (char c : script) doubled += c == '\'' ? std::string("''") : std::string(1, c);
  EXPECT_EQ(decoded->output, "cd ~ # é\ntry { . ([scriptblock]::Create([IO.File]::ReadAllText('" +
                                 doubled + "'))) } catch { }");
  fs::remove_all(runtime);
}

// Each folder name holds a character that the shell would act on when it reads the path from a
// variable. The launch must then come back untouched, since a half-applied integration would point
// at a folder that does not exist.
TEST_F(Launch, FolderPathsAShellWouldReadDifferentlyGiveItNoIntegration) {
  struct Case {
    std::string pattern;
    std::string program;
    std::vector<std::string> args;
  };
  // Bash expands the value of ENV, so $, a backquote and a backslash would alter the path. Fish
  // splits XDG_DATA_DIRS at colons, which would cut the last one in two.
  const std::vector<Case> cases{
      {"/tmp/mrn-$HOME-XXXXXX", "/usr/bin/bash", {}},
      {"/tmp/mrn-`x`-XXXXXX", "bash", {"-l"}},
      {"/tmp/mrn-a\\b-XXXXXX", "bash", {}},
      {"/tmp/mrn-a:b-XXXXXX", "fish", {}},
  };
  for (const auto& c : cases) {
    test_support::EnvGuard env;
    // A copy that mkdtemp can write into, as the case itself is const.
    std::string pattern = c.pattern;
    const fs::path runtime = ::mkdtemp(pattern.data());
    env.set("XDG_RUNTIME_DIR", runtime.string());
    env.set("MARLINTH_INSTANCE", std::nullopt);
    ProgramCommand command;
    command.program = c.program;
    command.args = c.args;
    auto result = load_shell_integration(command, on());
    EXPECT_EQ(result.command.args, c.args) << c.pattern;
    // Looks at the variables as well as the arguments, because bash and fish are mainly steered
    // through the environment.
    EXPECT_TRUE(result.command.env.empty()) << c.pattern;
    fs::remove_all(runtime);
  }
  // cmd: the prompt marks need no folder path, Clink's search path does.
  test_support::EnvGuard env;
  // A semicolon separates the entries of CLINK_PATH, so this folder would be read as two.
  char pattern[] = "/tmp/mrn-a;b-XXXXXX";
  const fs::path runtime = ::mkdtemp(pattern);
  env.set("XDG_RUNTIME_DIR", runtime.string());
  ProgramCommand command;
  command.program = "cmd.exe";
  FakeSystem windows;
  auto result = load_shell_integration(command, on(), windows);
  // Even PROMPT is left alone, though its marks do not contain the path: cmd gets the whole
  // integration or none of it.
  EXPECT_TRUE(result.command.env.empty());
  // Without prompt marks there is no known command line from which Enter could be taken as the
  // start of output.
  EXPECT_FALSE(result.guess_output_start);
  fs::remove_all(runtime);
}

// Zsh normally gets at least ZDOTDIR, so an empty list of changes shows that the integration was
// given up and the shell still starts as asked.
TEST_F(Launch, ABadInstanceGivesAPlainStart) {
  test_support::EnvGuard env;
  // The spaces and the exclamation mark make this unfit as an instance name.
  env.set("MARLINTH_INSTANCE", "not a name!");
  ProgramCommand command;
  command.program = "/usr/bin/zsh";
  auto result = load_shell_integration(command, on());
  EXPECT_TRUE(result.command.env.empty());
  EXPECT_TRUE(result.command.args.empty());
}

}  // namespace
}  // namespace marlinth::session
