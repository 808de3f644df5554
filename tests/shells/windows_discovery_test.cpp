// Windows discovery on made-up machines: each case sets variables, files,
// folders, registry values and the installer's listing, and names the shells
// expected, one row each.

#include <gtest/gtest.h>

#include <functional>

#include "fake_system.hpp"
#include "shells/discovery.hpp"
#include "shells/shell_list.hpp"
#include "support/case_name.hpp"

namespace marlinth::shells {
namespace {

using testing::FakeSystem;

constexpr std::string_view kLxss = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Lxss";
constexpr std::string_view kVswhere =
    "C:\\Program Files (x86)\\Microsoft Visual Studio\\Installer\\vswhere.exe";
// Program and arguments in one string, used as the key for the canned listing. It has to change
// together with the arguments that discovery passes, or the Visual Studio cases find no output.
constexpr std::string_view kVswhereRun =
    "C:\\Program Files (x86)\\Microsoft Visual Studio\\Installer\\vswhere.exe -all -prerelease "
    "-products * -format text -utf8 -nologo";
// Expected even on a machine with no files at all: the command prompt is listed without a check
// that it exists, and an unset SystemRoot falls back to C:\Windows.
constexpr std::string_view kCmd = "cmd | Command Prompt | C:\\Windows\\System32\\cmd.exe | Partial";

// Arguments, variables and the init command are appended only when present, so an unexpected extra
// changes the row and fails the comparison just as a missing one does.
std::string row(const Shell& shell) {
  std::string out = shell.id + " | " + shell.name + " | " + shell.program + " | " +
                    std::string(integration_word(shell.integration));
  for (const auto& arg : shell.args) out += " " + arg;
  for (const auto& [name, value] : shell.env) out += " " + name + "=" + value;
  if (shell.init) out += " init: " + *shell.init;
  return out;
}

// machine receives an empty system and adds what the case needs; expected holds the full list in
// order, so a shell too many is also a failure.
struct WindowsCase {
  std::string name;
  std::function<void(FakeSystem&)> machine;
  std::vector<std::string> expected;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of WindowsCase.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const WindowsCase& c, std::ostream* out) {
  *out << c.name;
}

class WindowsDiscovery : public ::testing::TestWithParam<WindowsCase> {};

TEST_P(WindowsDiscovery, FindsTheShells) {
  FakeSystem system;
  // The machine has to be filled in before discovery runs, since the rows are built from a single
  // pass over it.
  GetParam().machine(system);
  std::vector<std::string> rows;
  for (const auto& shell : discover_shells_windows(system)) rows.push_back(row(shell));
  EXPECT_EQ(rows, GetParam().expected);
}

// Distributions count only when wsl.exe is there. NoWslExeNoDistributions leaves this call out and
// expects the command prompt alone, despite a registered Ubuntu.
void wsl_installed(FakeSystem& system) {
  system.env["SystemRoot"] = "C:\\Windows";
  system.files.insert("C:\\Windows\\System32\\wsl.exe");
}

void distribution(FakeSystem& system, const std::string& subkey, const std::string& name,
                  std::optional<RegValue> state) {
  // Two things make a registry key here: its name in the parent's list and the values stored under
  // its full path. {nameless} below gets only the first.
  system.subkeys[std::string(kLxss)].push_back(subkey);
  const std::string key = std::string(kLxss) + "\\" + subkey;
  system.set_value(key, "DistributionName", name);
  // Passing nullopt leaves State out altogether, which discovery treats differently from a State
  // of the wrong type.
  if (state) system.set_value(key, "State", *state);
}

// Adds the tool and its output together. AnInstallerThatFailsGivesNoPrompts inserts only the file,
// so the run yields nothing and no prompts may appear.
void vs_installed(FakeSystem& system, std::string listing) {
  system.files.insert(std::string(kVswhere));
  system.outputs[std::string(kVswhereRun)] = std::move(listing);
}

// Only for distributions named without spaces or case changes between id, name and argument: the
// same text fills all three places.
std::string wsl_row(const std::string& name) {
  return "wsl:" + name + " | " + name + " | C:\\Windows\\System32\\wsl.exe | Full -d " + name;
}

// Each case states only what differs from the defaults, such as C:\Program Files for an unset
// ProgramFiles. The last argument supplies the generator for the names of the test instances.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsDiscovery,
    ::testing::Values(
        WindowsCase{"NothingButTheCommandPrompt", [](FakeSystem&) {}, {std::string(kCmd)}},
        WindowsCase{"TrailingSeparatorsAreTrimmedBeforeJoining",
                    [](FakeSystem& s) {
                      // Ends in both kinds of separator, and both must go: D:\Win\/ has to give
                      // D:\Win\System32\cmd.exe with single separators.
                      s.env["SystemRoot"] = "D:\\Win\\/";
                      s.env["ProgramFiles"] = "D:\\Programs\\";
                      s.files.insert("D:\\Programs\\PowerShell\\7\\pwsh.exe");
                      s.files.insert("D:\\Win\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
                    },
                    {"pwsh | PowerShell | D:\\Programs\\PowerShell\\7\\pwsh.exe | Full",
                     "powershell | Windows PowerShell | "
                     "D:\\Win\\System32\\WindowsPowerShell\\v1.0\\powershell.exe | Full",
                     "cmd | Command Prompt | D:\\Win\\System32\\cmd.exe | Partial"}},
        WindowsCase{"PowerShellPrefersProgramFilesNushellPrefersPath",
                    [](FakeSystem& s) {
                      // Starts with an empty entry, which is skipped. pwsh.exe and nu.exe each
                      // exist both on PATH and in Program Files, so the rows show the preference:
                      // Program Files for PowerShell, PATH for Nushell.
                      s.env["PATH"] = ";C:\\bin\\;C:\\tools";
                      s.files.insert("C:\\bin\\pwsh.exe");
                      s.files.insert("C:\\Program Files\\PowerShell\\7\\pwsh.exe");
                      s.files.insert("C:\\tools\\nu.exe");
                      s.files.insert("C:\\Program Files\\nu\\bin\\nu.exe");
                    },
                    {"pwsh | PowerShell | C:\\Program Files\\PowerShell\\7\\pwsh.exe | Full",
                     std::string(kCmd), "nu | Nushell | C:\\tools\\nu.exe | Full"}},
        WindowsCase{"WslDefaultFirstStoppedAndDockerLeftOut",
                    [](FakeSystem& s) {
                      wsl_installed(s);
                      // Names the subkey that is registered last, so Arch can lead the
                      // distributions only because it is the default. Ubuntu and Debian keep their
                      // registry order behind it.
                      s.set_value(kLxss, "DefaultDistribution", std::string("{c}"));
                      distribution(s, "{a}", "Ubuntu", RegValue(uint32_t{1}));
                      // A missing State does not exclude a distribution, while the 0 of the next
                      // line and the text "1" after it both do. The value has to be a number when
                      // it is present.
                      distribution(s, "{b}", "Debian", std::nullopt);
                      distribution(s, "{d}", "Stopped", RegValue(uint32_t{0}));
                      distribution(s, "{e}", "Texted", RegValue(std::string("1")));
                      // The two Docker entries have an accepted State, so their names alone
                      // exclude them, and the capitals here show that this comparison ignores
                      // case.
                      distribution(s, "{f}", "Docker-Desktop", RegValue(uint32_t{1}));
                      distribution(s, "{g}", "docker-desktop-data", RegValue(uint32_t{1}));
                      distribution(s, "{c}", "Arch", RegValue(uint32_t{1}));
                      // Listed as a subkey but without a DistributionName, so there is nothing to
                      // show or start.
                      s.subkeys[std::string(kLxss)].push_back("{nameless}");
                    },
                    {std::string(kCmd), wsl_row("Arch"), wsl_row("Ubuntu"), wsl_row("Debian")}},
        WindowsCase{"NoWslExeNoDistributions",
                    [](FakeSystem& s) { distribution(s, "{a}", "Ubuntu", RegValue(uint32_t{1})); },
                    {std::string(kCmd)}},
        WindowsCase{"GitBashFromTheFirstRootThatHasIt",
                    [](FakeSystem& s) {
                      // A root counts only if bash.exe is found in it. No file exists under
                      // C:\Old\Git, so the search goes on and does not stop at the first registry
                      // answer.
                      s.set_value("HKLM\\SOFTWARE\\GitForWindows", "InstallPath",
                                  std::string("C:\\Old\\Git"));
                      // A number where a path is expected is ignored, which leaves the default
                      // folder in Program Files to supply the row.
                      s.set_value("HKCU\\Software\\GitForWindows", "InstallPath", uint32_t{7});
                      s.files.insert("C:\\Program Files\\Git\\bin\\bash.exe");
                    },
                    {std::string(kCmd),
                     "git-bash | Git Bash | C:\\Program Files\\Git\\bin\\bash.exe | Full --login "
                     "-i CHERE_INVOKING=1"}},
        WindowsCase{"Msys2EnvironmentsWithTools",
                    [](FakeSystem& s) {
                      s.files.insert("C:\\msys64\\usr\\bin\\bash.exe");
                      // Of the toolchain environments only this one has a folder with entries, so
                      // only UCRT64 is offered. MSYS needs no such folder and follows it. Both
                      // rows start the same bash.exe and differ in the MSYSTEM variable.
                      s.full_dirs.insert("C:\\msys64\\ucrt64\\bin");
                    },
                    {std::string(kCmd),
                     "msys2:ucrt64 | MSYS2 UCRT64 | C:\\msys64\\usr\\bin\\bash.exe | Full --login "
                     "-i CHERE_INVOKING=1 MSYSTEM=UCRT64",
                     "msys2:msys | MSYS2 MSYS | C:\\msys64\\usr\\bin\\bash.exe | Full --login -i "
                     "CHERE_INVOKING=1 MSYSTEM=MSYS"}},
        WindowsCase{"Msys2FromAnUninstallEntryNamedInCapitals",
                    [](FakeSystem& s) {
                      const std::string hkcu =
                          "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
                      const std::string hklm =
                          "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
                      // The lower-case entry has an existing bash.exe as well, so only its
                      // DisplayName can rule it out: the match on MSYS2 respects case, and the
                      // search moves on to HKLM.
                      s.subkeys[hkcu] = {"lower"};
                      s.set_value(hkcu + "\\lower", "DisplayName", std::string("msys2 64bit"));
                      s.set_value(hkcu + "\\lower", "InstallLocation", std::string("E:\\lower"));
                      s.subkeys[hklm] = {"real"};
                      s.set_value(hklm + "\\real", "DisplayName", std::string("MSYS2 64bit"));
                      s.set_value(hklm + "\\real", "InstallLocation", std::string("E:\\msys"));
                      s.files.insert("E:\\lower\\usr\\bin\\bash.exe");
                      s.files.insert("E:\\msys\\usr\\bin\\bash.exe");
                    },
                    {std::string(kCmd),
                     "msys2:msys | MSYS2 MSYS | E:\\msys\\usr\\bin\\bash.exe | Full --login -i "
                     "CHERE_INVOKING=1 MSYSTEM=MSYS"}},
        WindowsCase{"CygwinFromTheRegistry",
                    [](FakeSystem& s) {
                      // The registry root wins over C:\cygwin64, although both hold a bash.exe.
                      // Its trailing separator is trimmed, so the program becomes
                      // D:\cyg\bin\bash.exe.
                      s.set_value("HKCU\\Software\\Cygwin\\setup", "rootdir",
                                  std::string("D:\\cyg\\"));
                      s.files.insert("D:\\cyg\\bin\\bash.exe");
                      s.files.insert("C:\\cygwin64\\bin\\bash.exe");
                    },
                    {std::string(kCmd),
                     "cygwin | Cygwin | D:\\cyg\\bin\\bash.exe | Full --login -i "
                     "CHERE_INVOKING=1"}},
        WindowsCase{"VisualStudioInstancesOfOneLineGetSuffixes",
                    [](FakeSystem& s) {
                      // An instanceId line opens the next instance, and the line without a colon
                      // is skipped. Two instances share 2022, so their names get the display name
                      // in brackets, while the single 2019 one stays short. The last instance has
                      // no path and gives no rows.
                      vs_installed(s,
                                   "instanceId: aa11\r\n"
                                   "installationPath: C:\\VS\\Community\r\n"
                                   "displayName: Visual Studio Community 2022\r\n"
                                   "catalog_productLineVersion: 2022\r\n"
                                   "no colon here\n"
                                   "instanceId: b'b\n"
                                   "installationPath: C:\\VS\\Tools\n"
                                   "displayName: Visual Studio Build Tools 2022\n"
                                   "catalog_productLineVersion: 2022\n"
                                   "instanceId: cc33\n"
                                   "installationPath: C:\\VS\\Old\n"
                                   "displayName: Visual Studio Professional 2019\n"
                                   "catalog_productLineVersion: 2019\n"
                                   "instanceId: without-a-path\n");
                      // One file backs each prompt: the batch file for cmd, the DLL for
                      // PowerShell. The quote in b'b is doubled only inside the PowerShell init
                      // command, giving 'b''b', and stays single in the id. With no pwsh.exe on
                      // this machine, the developer PowerShell runs on Windows PowerShell.
                      for (auto root : {"C:\\VS\\Community", "C:\\VS\\Tools", "C:\\VS\\Old"}) {
                        s.files.insert(std::string(root) + "\\Common7\\Tools\\VsDevCmd.bat");
                        s.files.insert(std::string(root) +
                                       "\\Common7\\Tools\\Microsoft.VisualStudio.DevShell.dll");
                      }
                    },
                    {std::string(kCmd),
                     "vs:aa11:cmd | Developer Command Prompt for VS 2022 (Visual Studio Community "
                     "2022) | C:\\Windows\\System32\\cmd.exe | Partial init: "
                     "\"C:\\VS\\Community\\Common7\\Tools\\VsDevCmd.bat\"",
                     "vs:aa11:pwsh | Developer PowerShell for VS 2022 (Visual Studio Community "
                     "2022) | C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe | "
                     "Full -NoLogo init: Import-Module "
                     "'C:\\VS\\Community\\Common7\\Tools\\Microsoft.VisualStudio.DevShell.dll'; "
                     "Enter-VsDevShell 'aa11' -SkipAutomaticLocation",
                     "vs:b'b:cmd | Developer Command Prompt for VS 2022 (Visual Studio Build Tools "
                     "2022) | C:\\Windows\\System32\\cmd.exe | Partial init: "
                     "\"C:\\VS\\Tools\\Common7\\Tools\\VsDevCmd.bat\"",
                     "vs:b'b:pwsh | Developer PowerShell for VS 2022 (Visual Studio Build Tools "
                     "2022) | C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe | "
                     "Full -NoLogo init: Import-Module "
                     "'C:\\VS\\Tools\\Common7\\Tools\\Microsoft.VisualStudio.DevShell.dll'; "
                     "Enter-VsDevShell 'b''b' -SkipAutomaticLocation",
                     "vs:cc33:cmd | Developer Command Prompt for VS 2019 | "
                     "C:\\Windows\\System32\\cmd.exe | Partial init: "
                     "\"C:\\VS\\Old\\Common7\\Tools\\VsDevCmd.bat\"",
                     "vs:cc33:pwsh | Developer PowerShell for VS 2019 | "
                     "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe | Full "
                     "-NoLogo init: Import-Module "
                     "'C:\\VS\\Old\\Common7\\Tools\\Microsoft.VisualStudio.DevShell.dll'; "
                     "Enter-VsDevShell 'cc33' -SkipAutomaticLocation"}},
        WindowsCase{
            "VisualStudioWithoutAYearAndWithPowerShell7",
            [](FakeSystem& s) {
              // Its presence changes the host of the developer PowerShell row as well, from
              // Windows PowerShell to this program.
              s.files.insert("C:\\Program Files\\PowerShell\\7\\pwsh.exe");
              // There is no product line, and 20255 has five digits, so 2025 must not be cut out
              // of it as a year. The year stays empty, which is why the expected names end in "VS
              // " and show two spaces before the bar.
              vs_installed(s,
                           "instanceId: x\ninstallationPath: C:\\VS\ndisplayName: Visual "
                           "Studio Preview 20255\n");
              s.files.insert("C:\\VS\\Common7\\Tools\\VsDevCmd.bat");
              s.files.insert("C:\\VS\\Common7\\Tools\\Microsoft.VisualStudio.DevShell.dll");
            },
            {"pwsh | PowerShell | C:\\Program Files\\PowerShell\\7\\pwsh.exe | Full",
             std::string(kCmd),
             "vs:x:cmd | Developer Command Prompt for VS  | C:\\Windows\\System32\\cmd.exe "
             "| Partial init: \"C:\\VS\\Common7\\Tools\\VsDevCmd.bat\"",
             "vs:x:pwsh | Developer PowerShell for VS  | "
             "C:\\Program Files\\PowerShell\\7\\pwsh.exe | Full -NoLogo init: Import-Module "
             "'C:\\VS\\Common7\\Tools\\Microsoft.VisualStudio.DevShell.dll'; "
             "Enter-VsDevShell 'x' -SkipAutomaticLocation"}},
        WindowsCase{"AnInstallerThatFailsGivesNoPrompts",
                    [](FakeSystem& s) { s.files.insert(std::string(kVswhere)); },
                    {std::string(kCmd)}}),
    test_support::CaseName());

TEST(WindowsDiscoveryEntry, DiscoveryCarriesTheClinkState) {
  FakeSystem system;
  // A registry value alone is enough for the second field of ClinkState to become true; no Clink
  // file exists on this machine.
  system.set_value("HKCU\\Software\\Microsoft\\Command Processor", "AutoRun",
                   std::string("clink inject"));
  auto found = discover_shells(system, ShellPlatform::Windows);
  EXPECT_EQ(found.clink, (ClinkState{std::nullopt, true}));
  auto listed = list_shells(found, {}, CmdClink::Auto);
  // An otherwise empty machine has only the command prompt, so the entry checked next is cmd.
  // Discovery rates it Partial, and list_shells raises it to Full because Auto takes the detected
  // Clink into account.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].integration, IntegrationLevel::Full);
}

TEST(VsListing, PairsAndInstances) {
  // Pairs before the first instanceId form an instance of their own, here {junk: 1}. Keys and
  // values are trimmed, a repeated key keeps the later value, so again replaces value, and :x is
  // dropped for its empty key.
  auto instances = parse_vs_listing("junk: 1\ninstanceId: a\n  key :  value  \nkey: again\n:x\n");
  ASSERT_EQ(instances.size(), 2u);
  EXPECT_EQ(instances[0], (VsInstance{{"junk", "1"}}));
  EXPECT_EQ(instances[1], (VsInstance{{"instanceId", "a"}, {"key", "again"}}));
  // Text without a single pair gives no instances at all, not one empty instance.
  EXPECT_TRUE(parse_vs_listing("no pairs\nat all").empty());
}

}  // namespace
}  // namespace marlinth::shells
