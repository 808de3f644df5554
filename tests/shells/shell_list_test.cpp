// The merged shell list and its rules: IDs from names, integration levels,
// the settings' entries, and the default shell.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shells/shell_list.hpp"

namespace marlinth::shells {
namespace {

// Each run of other characters becomes one dash, and none is kept at either end: "  PowerShell 7
// (x64)" gives "powershell-7-x64". A name without letters or digits gives an empty ID, which
// list_shells treats as no key.
TEST(ShellIdFromName, LettersAndDigitsLowerCasedRunsOfTheRestOneDash) {
  struct Case {
    std::string_view name;
    std::string_view id;
  };
  const Case cases[] = {
      {"Work tools", "work-tools"},
      {"  PowerShell 7 (x64)", "powershell-7-x64"},
      {"!!! ...", ""},
      {"", ""},
      {"zsh", "zsh"},
      {"a--b__c", "a-b-c"},
      {"Ünïcödé Shell", "ünïcödé-shell"},
      {"\xc4\xb0stanbul", "i\xcc\x87stanbul"},  // U+0130 lower-cases to two characters
      {"हिन्दी", "हिन-दी"},       // vowel signs are Other_Alphabetic, the virama is no letter
      {"Ⅻ shells", "ⅻ-shells"},  // a letter number
      {"½ bash", "½-bash"},
      {"日本語 シェル", "日本語-シェル"},
      {"emoji 😀 shell", "emoji-shell"},
      {"tab\there", "tab-here"},
      {"\xff bad", "bad"},  // ill-formed UTF-8 is no letter
  };
  for (const auto& c : cases) EXPECT_EQ(shell_id_from_name(c.name), c.id) << c.name;
}

// The base name picks the rule, then the arguments can lower the level to None: an argument the
// shell's rule does not accept, such as -c or --norc, is enough. Accepted options match without
// regard to case for zsh and pwsh. nu and wsl.exe stay Full with the arguments shown.
TEST(IntegrationLevel, ByBaseNameAndArguments) {
  using enum IntegrationLevel;
  struct Case {
    std::string_view program;
    std::vector<std::string> args;
    // Decides between Full and Partial for cmd.exe.
    bool clink_ready;
    IntegrationLevel level;
  };
  const Case cases[] = {
      {"/usr/bin/zsh", {}, false, Full},
      {"/usr/bin/zsh", {"-L", "--INTERACTIVE"}, false, Full},
      {"fish", {"-c", "x"}, false, None},
      {"bash", {"-l", "-i", "--login"}, false, Full},
      {"bash", {"--interactive"}, false, None},  // not a bash option
      {"bash", {"--norc"}, false, None},
      {"pwsh", {"-nologo", "-NOPROFILE", "-Nop", "-login", "-L"}, false, Full},
      {"powershell.exe", {"-Command", "x"}, false, None},
      {"nu", {"--anything"}, false, Full},
      {"wsl.exe", {"-d", "Ubuntu"}, false, Full},
      {"cmd.exe", {}, true, Full},
      {"C:\\Windows\\System32\\cmd.exe", {}, false, Partial},
      {"/usr/bin/-ZSH.EXE", {}, false, Full},
      {"tcsh", {}, false, None},
      {"", {}, false, None},
  };
  for (const auto& c : cases)
    EXPECT_EQ(integration_level(c.program, c.args, c.clink_ready), c.level) << c.program;
  EXPECT_EQ(shell_base_name("/usr/bin/-ZSH.EXE"), "zsh");
}

Shell found(std::string id, std::string program, IntegrationLevel level = IntegrationLevel::Full) {
  Shell shell;
  // The name is copied from id before id is moved on the next line; in the other order the name
  // would come from a moved-from string.
  shell.name = id;
  shell.id = std::move(id);
  shell.program = std::move(program);
  shell.integration = level;
  return shell;
}

// Empty arguments mean "not given": an entry without a name or command leaves those of an existing
// shell alone. Folder, env and hide are set by the tests that need them.
config::ShellEntry entry(std::string id, std::string name, std::vector<std::string> command = {}) {
  config::ShellEntry out;
  out.id = std::move(id);
  out.name = std::move(name);
  out.command = std::move(command);
  return out;
}

// Three shells are discovered and two entries add new ones, so five are listed: the discovered
// ones first in their own order, then the added ones in the order of the entries. "nothing" and
// "!!!" add no row.
TEST(ListShells, EntriesRenameChangeAddAndHide) {
  Discovery discovery;
  discovery.discovered = {found("zsh", "/usr/bin/zsh"), found("bash", "/usr/bin/bash")};
  Shell dev = found("vs:1:pwsh", "pwsh");
  dev.init = "Enter-VsDevShell";
  discovery.discovered.push_back(dev);

  std::vector<config::ShellEntry> entries;
  entries.push_back(entry("zsh", "Z"));                        // renames only
  // Without an ID the key is made from the name, "work-tools", and the later entries with that ID
  // find this shell through it.
  entries.push_back(entry("", "Work tools", {"bash", "-l"}));  // adds work-tools
  entries.push_back(entry("odd", "", {"bash", "--norc"}));     // adds, level None
  entries.push_back(entry("nothing", "Nothing"));              // no shell, no command
  entries.push_back(entry("", "!!!", {"bash"}));               // empty key: skipped
  // Has no name or command, so the name, program and arguments from the entry that added the shell
  // must remain, as the checks on listed[3] show.
  auto again = entry("work-tools", "", {});
  again.folder = "~/work";
  again.env = {{"B", "2"}, {"A", "1"}};
  again.hide = true;
  entries.push_back(again);                                        // changes the added one
  entries.push_back(entry("vs:1:pwsh", "", {"pwsh", "-NoLogo"}));  // clears init
  auto shown = entry("work-tools", "", {});
  shown.hide = false;
  entries.push_back(shown);  // a later entry shows it again

  auto listed = list_shells(discovery, entries, CmdClink::Auto);
  // Must stop the test on a wrong count, since the checks below index up to 4.
  ASSERT_EQ(listed.size(), 5u);
  EXPECT_EQ(listed[0].name, "Z");
  EXPECT_EQ(listed[0].program, "/usr/bin/zsh");
  EXPECT_EQ(listed[0].integration, IntegrationLevel::Full);
  EXPECT_EQ(listed[1].id, "bash");
  EXPECT_EQ(listed[2].program, "pwsh");
  EXPECT_EQ(listed[2].init, std::nullopt);
  EXPECT_EQ(listed[3].id, "work-tools");
  EXPECT_EQ(listed[3].name, "Work tools");
  EXPECT_EQ(listed[3].program, "bash");
  EXPECT_EQ(listed[3].args, std::vector<std::string>{"-l"});
  EXPECT_EQ(listed[3].integration, IntegrationLevel::Full);
  EXPECT_EQ(listed[3].folder, "~/work");
  EXPECT_EQ(listed[3].env, (std::map<std::string, std::string>{{"A", "1"}, {"B", "2"}}));
  EXPECT_FALSE(listed[3].hidden);
  EXPECT_EQ(listed[4].id, "odd");
  // An added shell without a name is shown under its ID.
  EXPECT_EQ(listed[4].name, "odd");
  EXPECT_EQ(listed[4].integration, IntegrationLevel::None);

  // A hidden shell stays in the list with its flag set, so the size is still 3 and bash keeps
  // index 1.
  std::vector<config::ShellEntry> hide{entry("bash", "")};
  hide[0].hide = true;
  auto hidden = list_shells(discovery, hide, CmdClink::Auto);
  ASSERT_EQ(hidden.size(), 3u);
  EXPECT_TRUE(hidden[1].hidden);
}

// Off gives Partial whatever is installed. Auto needs Clink in AutoRun, because an installed
// clink.bat alone is not started by cmd. Inject is satisfied by either sign of Clink, but not by
// none.
TEST(ListShells, CmdIsRatedByTheClinkSetting) {
  using enum IntegrationLevel;
  struct Case {
    std::optional<ClinkState> clink;
    CmdClink mode;
    IntegrationLevel level;
  };
  const ClinkState installed{"C:\\clink\\clink.bat", false};
  const ClinkState autorun{std::nullopt, true};
  const Case cases[] = {
      {std::nullopt, CmdClink::Inject, Partial}, {installed, CmdClink::Off, Partial},
      {autorun, CmdClink::Off, Partial},         {installed, CmdClink::Auto, Partial},
      {autorun, CmdClink::Auto, Full},           {installed, CmdClink::Inject, Full},
      {autorun, CmdClink::Inject, Full},
  };
  for (const auto& c : cases) {
    // The shell is discovered as Partial, so a Full result can only come from list_shells rating
    // it again.
    Discovery discovery{{found("cmd", "C:\\Windows\\System32\\cmd.exe", Partial)}, c.clink};
    EXPECT_EQ(list_shells(discovery, {}, c.mode)[0].integration, c.level);
  }
}

// Builds a small tree like a Linux system with a merged /usr, where bin is a link to usr/bin and
// zsh can be reached by two paths.
class DefaultShell : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/mrn-default-XXXXXX";
    root_ = ::mkdtemp(pattern);
    std::filesystem::create_directories(root_ / "usr/bin");
    std::ofstream(root_ / "usr/bin/zsh") << "";
    // The relative target is resolved from the folder that holds the link, so it stays inside the
    // temporary tree.
    std::filesystem::create_directory_symlink("usr/bin", root_ / "bin");
  }
  // remove_all deletes the link itself and does not follow it.
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::string path(std::string_view relative) const { return (root_ / relative).string(); }

  std::filesystem::path root_;
};

TEST_F(DefaultShell, FoundAsWrittenOrThroughLinks) {
  const std::vector<Shell> shells{found("missing", path("nowhere/zsh")),
                                  found("zsh", path("usr/bin/zsh"))};
  // No listed program has this text, so the match must come from resolving the link to
  // usr/bin/zsh. The shell with the missing file comes first in the list and must be passed over
  // without an error.
  auto linked = find_default_shell(shells, ShellPlatform::Linux, path("bin/zsh"));
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->id, "zsh");
  EXPECT_EQ(find_default_shell(shells, ShellPlatform::MacOs, path("usr/bin/zsh"))->id, "zsh");
  EXPECT_FALSE(find_default_shell(shells, ShellPlatform::Linux, std::nullopt));
  EXPECT_FALSE(find_default_shell(shells, ShellPlatform::Linux, path("bin/fish")));
  // The exact text wins even when the file does not exist.
  EXPECT_EQ(find_default_shell(shells, ShellPlatform::Linux, path("nowhere/zsh"))->id, "missing");
}

// The list starts in the reverse of the preferred order, so taking the first entry would fail.
// Each pop_back removes the current winner and shows the next choice, until the empty list gives
// nothing.
TEST(DefaultShellOnWindows, PwshThenPowershellThenCmd) {
  std::vector<Shell> shells{found("cmd", "cmd.exe"), found("powershell", "powershell.exe"),
                            found("pwsh", "pwsh.exe")};
  // The login shell passed in has no effect on Windows.
  EXPECT_EQ(find_default_shell(shells, ShellPlatform::Windows, "/bin/zsh")->id, "pwsh");
  shells.pop_back();
  EXPECT_EQ(find_default_shell(shells, ShellPlatform::Windows, std::nullopt)->id, "powershell");
  shells.pop_back();
  EXPECT_EQ(find_default_shell(shells, ShellPlatform::Windows, std::nullopt)->id, "cmd");
  shells.pop_back();
  EXPECT_FALSE(find_default_shell(shells, ShellPlatform::Windows, std::nullopt));
}

}  // namespace
}  // namespace marlinth::shells
