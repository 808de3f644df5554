// `marlinth shells` and `marlinth shell-integration`: the report's exact
// bytes for made-up lists, and the real program with settings of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/shells_report.hpp"
#include "harness.hpp"
#include "support/text_files.hpp"

namespace marlinth::cli::testing {
namespace {

using shells::IntegrationLevel;
using shells::Shell;

// The path is built from out.id because id has already been moved from; "zsh" gives /usr/bin/zsh.
Shell shell(std::string id, std::string name, IntegrationLevel level, bool hidden = false) {
  Shell out;
  out.id = std::move(id);
  out.name = std::move(name);
  out.program = "/usr/bin/" + out.id;
  out.integration = level;
  out.hidden = hidden;
  return out;
}

// One list is printed with different defaults, so only the marks and the closing line change
// between the expectations.
TEST(ShellsReport, TableColumnsMarksAndClosingLines) {
  const std::vector<Shell> listed{shell("zsh", "zsh", IntegrationLevel::Full),
                                  shell("bash", "bash", IntegrationLevel::Full),
                                  shell("old", "Old bash", IntegrationLevel::None, true)};
  // Each column is as wide as its longest cell plus two blanks: "bash" makes the first 6 wide and
  // "Old bash" the second 10. Marks follow the level after two blanks, and rows without a mark
  // have no trailing blanks.
  EXPECT_EQ(shells_table({listed, "zsh", {}}),
            "ID    NAME      INTEGRATION\n"
            "zsh   zsh       Full  (default)\n"
            "bash  bash      Full\n"
            "old   Old bash  None  (hidden)\n");
  // A shell that is both default and hidden gets one pair of parentheses, with default first.
  EXPECT_EQ(shells_table({listed, "old", {}}),
            "ID    NAME      INTEGRATION\n"
            "zsh   zsh       Full\n"
            "bash  bash      Full\n"
            "old   Old bash  None  (default, hidden)\n");
  // With a command set in terminal.shell no row is marked as default, and the closing line joins
  // the command's words with blanks.
  EXPECT_EQ(shells_table({listed, std::nullopt, {"tmux", "new"}}),
            "ID    NAME      INTEGRATION\n"
            "zsh   zsh       Full\n"
            "bash  bash      Full\n"
            "old   Old bash  None  (hidden)\n"
            "\nNew tabs run terminal.shell (tmux new), which wins over the default shell.\n");
  // A default that matches no row marks nothing and is named in the closing line instead.
  EXPECT_EQ(shells_table({listed, "fish", {}}),
            "ID    NAME      INTEGRATION\n"
            "zsh   zsh       Full\n"
            "bash  bash      Full\n"
            "old   Old bash  None  (hidden)\n"
            "\nThe default shell fish isn't on this computer; new tabs run your login shell.\n");
  // The narrowest columns, and nothing but the header for no shells.
  EXPECT_EQ(shells_table({std::vector<Shell>{shell("a", "b", IntegrationLevel::Partial)}, {}, {}}),
            "ID  NAME  INTEGRATION\n"
            "a   b     Partial\n");
  // With no shells the headings alone set the widths, and no closing line is added.
  EXPECT_EQ(shells_table({{}, std::nullopt, {}}), "ID  NAME  INTEGRATION\n");
}

TEST(ShellsReport, WidthsInBytesPaddingInCharacters) {
  const std::vector<Shell> listed{shell("é", "Ünïcode", IntegrationLevel::Full),
                                  shell("abc", "x", IntegrationLevel::None)};
  // "é" is two bytes: the ID column is 3 wide in bytes, so "é" gets two
  // blanks; "Ünïcode" is 9 bytes and 7 characters, so "x" gets eight.
  EXPECT_EQ(shells_table({listed, {}, {}}),
            "ID   NAME       INTEGRATION\n"
            "é    Ünïcode    Full\n"
            "abc  x          None\n");
}

// Outside text may hold tabs, line breaks and control bytes, which would break the row format or
// act on the terminal, so both reports print them escaped.
TEST(ShellsReport, PlainRowsAndEscapedOutsideText) {
  std::vector<Shell> listed{shell("zsh", "zsh", IntegrationLevel::Full),
                            shell("bad\tid", "a\nb\x1b[31m", IntegrationLevel::None, true)};
  // The helper builds the path from the id; replacing it puts a control byte in the path as well,
  // so that field's escaping is covered too.
  listed[1].program = "/x\x07y";
  // Every row has six fields split by tabs, and the last two stay empty when they don't apply. The
  // tab inside the id comes out as a backslash and a t, so it can't be taken for a separator.
  EXPECT_EQ(shells_plain({listed, "zsh", {}}),
            "zsh\tzsh\tFull\t/usr/bin/zsh\tdefault\t\n"
            "bad\\tid\ta\\nb\\u{1b}[31m\tNone\t/x\\u{7}y\t\thidden\n");
  EXPECT_EQ(shells_plain({{}, {}, {}}), "");
  // Widths are measured after escaping: the id grows from 6 characters to 7, which makes its
  // column 9 wide.
  EXPECT_EQ(shells_table({listed, {}, {}}),
            "ID       NAME            INTEGRATION\n"
            "zsh      zsh             Full\n"
            "bad\\tid  a\\nb\\u{1b}[31m  None  (hidden)\n");
}

using test_support::read_file;

// Writing again replaces the earlier settings. The stream is a temporary, so the file is flushed
// and closed before the next statement can start the program.
void write_config(const Sandbox& sandbox, const std::string& text) {
  std::filesystem::create_directories(sandbox.root() + "/config/marlinth");
  std::ofstream(sandbox.root() + "/config/marlinth/config.toml") << text;
}

TEST(ShellsCommand, PlainListsTheShellsWithEntriesApplied) {
  Sandbox sandbox;
  // The entry gives no id, so one is made from its name: "Work tools" becomes work-tools. Its
  // program field is the command's first word, bash, without the -l.
  write_config(sandbox,
               "[terminal]\ndefault_shell = \" auto \"\n\n"
               "[[shells]]\nname = \"Work tools\"\ncommand = [\"bash\", \"-l\"]\nhide = true\n");
  RunOptions options;
  // SHELL names a program that doesn't exist, so the automatic default has nothing to match and no
  // row may be marked, as the last check of this test expects.
  options.env = {{"SHELL", "/bin/sh-that-is-not-there"}};
  const auto plain = sandbox.run({"shells", "--plain"}, options);
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
  EXPECT_NE(plain.out.find("work-tools\tWork tools\tFull\tbash\t\thidden\n"), std::string::npos)
      << plain.out;
  // Repeating the option changes nothing.
  EXPECT_EQ(sandbox.run({"shells", "--plain", "--plain"}, options).out, plain.out);
  // The rows found on the computer depend on where the test runs, so these checks apply only where
  // bash is at this path.
  if (std::filesystem::exists("/usr/bin/bash")) {
    EXPECT_NE(plain.out.find("bash\tbash\tFull\t"), std::string::npos) << plain.out;
    // " auto " is auto: the default comes from SHELL, through /bin's link.
    options.env = {{"SHELL", "/bin/bash"}};
    const auto with_shell = sandbox.run({"shells", "--plain"}, options);
    EXPECT_NE(with_shell.out.find("\tdefault\t"), std::string::npos) << with_shell.out;
  }
  // This looks at the first run again, the one whose SHELL pointed nowhere.
  EXPECT_EQ(plain.out.find("\tdefault\t"), std::string::npos) << plain.out;
}

TEST(ShellsCommand, ClosingLinesOfTheTable) {
  Sandbox sandbox;
  // An unknown default is no failure: the table is still printed with status 0, and the problem is
  // told in its closing line.
  write_config(sandbox, "[terminal]\ndefault_shell = \"no-such-shell\"\n");
  auto missing = sandbox.run({"shells"});
  EXPECT_EQ(missing.status, 0);
  EXPECT_TRUE(missing.out.starts_with("ID")) << missing.out;
  EXPECT_TRUE(missing.out.ends_with(
      "\nThe default shell no-such-shell isn't on this computer; new tabs run your login "
      "shell.\n"))
      << missing.out;
  // Both settings are given to show which one wins: the command is reported, and zsh isn't marked
  // even where it is installed.
  write_config(sandbox, "[terminal]\nshell = [\"tmux\", \"new\"]\ndefault_shell = \"zsh\"\n");
  auto overridden = sandbox.run({"shells"});
  EXPECT_TRUE(overridden.out.ends_with(
      "\nNew tabs run terminal.shell (tmux new), which wins over the default shell.\n"))
      << overridden.out;
  // The parenthesis is left open so that "(default, hidden)" would be caught as well.
  EXPECT_EQ(overridden.out.find("(default"), std::string::npos);
}

TEST(ShellsCommand, RefusedArgumentsAndNoHome) {
  Sandbox sandbox;
  auto refused = sandbox.run({"shells", "-p"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "marlinth: unknown option -p for `marlinth shells`\n");
  // Both variables have to go, since either one is enough to place the config folder.
  RunOptions homeless;
  homeless.env = {{"HOME", std::nullopt}, {"XDG_CONFIG_HOME", std::nullopt}};
  auto no_home = sandbox.run({"shells", "--plain"}, homeless);
  EXPECT_EQ(no_home.status, 2);
  EXPECT_EQ(no_home.err, "marlinth: can't tell where the config goes (no home folder)\n");
}

// Shared by the help cases, which expect it on standard output, and the unknown shell, which
// expects it on standard error.
const std::string kShellsUsage =
    "Usage: marlinth shell-integration <bash|zsh|fish|powershell>\n"
    "\n"
    "Prints the script that marks prompts and commands for Marlinth's blocks. Marlinth loads it\n"
    "into the shells it starts; load it by hand on a remote host, or for bash 3:\n"
    "\n"
    "  bash        eval \"$(marlinth shell-integration bash)\"           (end of ~/.bashrc)\n"
    "  zsh         eval \"$(marlinth shell-integration zsh)\"            (end of ~/.zshrc)\n"
    "  fish        marlinth shell-integration fish | source              (config.fish)\n"
    "  powershell  marlinth shell-integration powershell | Out-String | Invoke-Expression\n";

TEST(ShellIntegrationCommand, UsageScriptsAndUnknownShells) {
  Sandbox sandbox;
  // Leaving out the shell counts as asking for help, and --help wins over a shell named after it.
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"shell-integration"},
                                             {"shell-integration", "help"},
                                             {"shell-integration", "-h"},
                                             {"shell-integration", "--help", "bash"}}) {
    auto usage = sandbox.run(args);
    EXPECT_EQ(usage.status, 0);
    EXPECT_EQ(usage.out, kShellsUsage);
  }
  // The printed script must equal the file in the source tree byte for byte, so this test needs
  // the sources at hand when it runs.
  const std::string scripts = MARLINTH_SOURCE_DIR "/src/shells/scripts/";
  struct Case {
    std::vector<std::string> args;
    std::string file;
  };
  // Words after the shell's name are ignored, and powershell and pwsh give the same script.
  const std::vector<Case> cases{
      {{"shell-integration", "bash"}, "bash/marlinth.bash"},
      {{"shell-integration", "zsh", "extra"}, "zsh/marlinth.zsh"},
      {{"shell-integration", "fish"}, "fish/fish/vendor_conf.d/marlinth.fish"},
      {{"shell-integration", "powershell"}, "powershell/marlinth.ps1"},
      {{"shell-integration", "pwsh"}, "powershell/marlinth.ps1"},
  };
  for (const auto& c : cases) {
    auto printed = sandbox.run(c.args);
    EXPECT_EQ(printed.status, 0) << c.args[1];
    EXPECT_EQ(printed.out, read_file(scripts + c.file)) << c.args[1];
  }
  auto unknown = sandbox.run({"shell-integration", "tcsh"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  // The usage text already ends in a line break, so the added one leaves a blank line at the end.
  EXPECT_EQ(unknown.err, "marlinth: no shell integration for tcsh\n\n" + kShellsUsage + "\n");
}

}  // namespace
}  // namespace marlinth::cli::testing
