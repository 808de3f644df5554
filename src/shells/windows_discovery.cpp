/*
 * Builds the list of shells on a Windows machine from the registry, environment variables,
 * well-known install folders and the output of vswhere. Each kind of shell has its own ordered
 * list of places, and for single installs such as Git Bash or Cygwin the first place that holds
 * the program wins. The order in which shells are appended is the order of the result. The
 * PowerShell and cmd paths are worked out early because the Visual Studio prompts, added last,
 * start those same programs.
 */
#include <algorithm>
#include <array>

#include "base/ascii.hpp"
#include "shells/discovery.hpp"
#include "shells/windows_paths.hpp"

namespace marlinth::shells {
namespace {

constexpr std::string_view kLxssKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Lxss";
// Tried in this order, before the usual install folders.
constexpr std::string_view kGitForWindowsKeys[] = {"HKLM\\SOFTWARE\\GitForWindows",
                                                   "HKCU\\Software\\GitForWindows",
                                                   "HKLM\\SOFTWARE\\WOW6432Node\\GitForWindows"};
constexpr std::string_view kUninstallKeys[] = {
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"};
constexpr std::string_view kCygwinKeys[] = {"HKLM\\SOFTWARE\\Cygwin\\setup",
                                            "HKCU\\Software\\Cygwin\\setup"};

struct Msys2Environment {
  std::string_view folder;
  std::string_view msystem;
  std::string_view display_name;
};
// This is also the order in which the environments are listed. `folder` serves both as the
// subfolder to check and as the last part of the shell's id.
constexpr Msys2Environment kMsys2Environments[] = {
    {"ucrt64", "UCRT64", "MSYS2 UCRT64"},    {"mingw64", "MINGW64", "MSYS2 MINGW64"},
    {"clang64", "CLANG64", "MSYS2 CLANG64"}, {"clangarm64", "CLANGARM64", "MSYS2 CLANGARM64"},
    {"mingw32", "MINGW32", "MSYS2 MINGW32"}, {"msys", "MSYS", "MSYS2 MSYS"},
};

// `parse_vs_listing` depends on the "key: value" lines of the text format, and `-utf8` matches the
// UTF-8 text that `run_output` returns. `-all`, `-prerelease` and `-products *` widen the search
// to incomplete installs, previews and products such as the Build Tools.
const std::array<std::string, 8> kVswhereArgs{"-all",    "-prerelease", "-products", "*",
                                              "-format", "text",        "-utf8",     "-nologo"};

// Lookups shared by the steps below, each turning a missing value into none or a fallback. It
// keeps only a reference, so the system must outlive it.
class WindowsLook {
 public:
  explicit WindowsLook(const ShellSystem& system) : system_(system) {}

  std::string env_or(std::string_view name, std::string_view fallback) const {
    return system_.env_var(name).value_or(std::string(fallback));
  }
  // A value stored as a number counts as missing.
  std::optional<std::string> text_value(std::string_view key, std::string_view name) const {
    auto value = system_.registry_value(key, name);
    if (!value) return std::nullopt;
    if (auto* text = std::get_if<std::string>(&*value)) return *text;
    return std::nullopt;
  }
  std::optional<std::string> find_on_path(std::string_view name) const {
    auto path = system_.env_var("PATH");
    if (!path) return std::nullopt;
    std::string_view rest = *path;
    while (true) {
      size_t semicolon = rest.find(';');
      std::string_view piece = rest.substr(0, semicolon);
      // An empty piece would otherwise become a path from the root of the current drive, such as
      // "\pwsh.exe".
      if (!piece.empty()) {
        std::string candidate = join_windows_path(piece, name);
        if (system_.is_file(candidate)) return candidate;
      }
      if (semicolon == std::string_view::npos) return std::nullopt;
      rest.remove_prefix(semicolon + 1);
    }
  }
  // The first candidate that is a file.
  std::optional<std::string> first_file(
      const std::vector<std::optional<std::string>>& candidates) const {
    for (const auto& candidate : candidates)
      if (candidate && system_.is_file(*candidate)) return candidate;
    return std::nullopt;
  }
  // None when the variable is unset, so a candidate list can hold the result as it is and skip it
  // later.
  std::optional<std::string> joined_env(std::string_view variable,
                                        std::string_view relative) const {
    auto base = system_.env_var(variable);
    if (!base) return std::nullopt;
    return join_windows_path(*base, relative);
  }
  const ShellSystem& system() const { return system_; }

 private:
  const ShellSystem& system_;
};

Shell make_shell(std::string id, std::string name, std::string program,
                 IntegrationLevel integration) {
  Shell shell;
  shell.id = std::move(id);
  shell.name = std::move(name);
  shell.program = std::move(program);
  shell.integration = integration;
  return shell;
}

// Shared by Git Bash, MSYS2 and Cygwin. A login shell reads the profile that sets up their PATH;
// CHERE_INVOKING keeps that profile from changing to the home folder, so the shell stays in the
// folder it was started in.
Shell posix_bash(std::string id, std::string name, std::string program) {
  Shell shell =
      make_shell(std::move(id), std::move(name), std::move(program), IntegrationLevel::Full);
  shell.args = {"--login", "-i"};
  shell.env.emplace("CHERE_INVOKING", "1");
  return shell;
}

struct WslDistribution {
  bool is_default;
  std::string name;
};

// Lists the WSL distributions from the registry without running wsl.exe, which only has to exist.
// Each distribution is a subkey of `kLxssKey`; one without a text DistributionName is skipped.
void add_wsl(const WindowsLook& look, const std::string& system_root, std::vector<Shell>& out) {
  const std::string wsl = join_windows_path(system_root, "System32\\wsl.exe");
  if (!look.system().is_file(wsl)) return;
  // This names a subkey, not a distribution, which is why it is compared with `subkey` below.
  const auto default_name = look.text_value(kLxssKey, "DefaultDistribution");
  std::vector<WslDistribution> found;
  for (const auto& subkey : look.system().registry_subkeys(kLxssKey)) {
    const std::string key = join_windows_path(kLxssKey, subkey);
    auto name = look.text_value(key, "DistributionName");
    if (!name) continue;
    // A missing State lets the distribution through; one that is present must be the number 1, so
    // a text value is refused too.
    if (auto state = look.system().registry_value(key, "State")) {
      const auto* number = std::get_if<uint32_t>(&*state);
      if (number == nullptr || *number != 1) continue;
    }
    // Docker Desktop registers distributions for its own use, "docker-desktop" and
    // "docker-desktop-data", which are not meant as a user's shell.
    if (base::lower_ascii(*name).starts_with("docker-desktop")) continue;
    found.push_back({default_name && subkey == *default_name, std::move(*name)});
  }
  // The default first, the rest in registry order (not std::stable_partition:
  // its temporary buffer is deprecated under clang with libstdc++ 12).
  auto chosen = std::ranges::find_if(found, &WslDistribution::is_default);
  // With A, B, C and C the default, this gives C, A, B. Without a default the registry order
  // stays.
  if (chosen != found.end()) std::rotate(found.begin(), chosen, chosen + 1);
  for (auto& distribution : found) {
    Shell shell =
        make_shell("wsl:" + distribution.name, distribution.name, wsl, IntegrationLevel::Full);
    shell.args = {"-d", distribution.name};
    out.push_back(std::move(shell));
  }
}

// Offers the environments of one MSYS2 install, the first root that holds usr\bin\bash.exe. They
// all run that same bash and differ in MSYSTEM, from which the MSYS2 profile chooses its PATH.
void add_msys2(const WindowsLook& look, std::vector<Shell>& out) {
  const std::string drive = look.env_or("SystemDrive", "C:");
  // With SystemDrive "C:" the first and third entries are the same path. That does no harm, since
  // the search ends at the first root that fits.
  std::vector<std::optional<std::string>> roots{
      join_windows_path(drive, "msys64"), join_windows_path(drive, "tools\\msys64"),
      std::string("C:\\msys64"), look.joined_env("USERPROFILE", "scoop\\apps\\msys2\\current")};
  // Installs in other folders are found through their uninstall entries. These come after the
  // fixed folders and so count only when none of those holds a bash.
  for (auto uninstall : kUninstallKeys) {
    for (const auto& subkey : look.system().registry_subkeys(uninstall)) {
      const std::string key = join_windows_path(uninstall, subkey);
      auto display = look.text_value(key, "DisplayName");
      auto location = look.text_value(key, "InstallLocation");
      if (display && display->starts_with("MSYS2") && location) roots.push_back(*location);
    }
  }
  for (const auto& root : roots) {
    if (!root) continue;
    const std::string bash = join_windows_path(*root, "usr\\bin\\bash.exe");
    if (!look.system().is_file(bash)) continue;
    for (const auto& environment : kMsys2Environments) {
      const std::string bin =
          join_windows_path(join_windows_path(*root, environment.folder), "bin");
      // An environment whose bin folder is missing or empty has no tools installed and is left
      // out. "msys" needs no such check: it uses the tools beside the bash just found.
      if (environment.folder != "msys" && !look.system().dir_has_entries(bin)) continue;
      Shell shell = posix_bash("msys2:" + std::string(environment.folder),
                               std::string(environment.display_name), bash);
      shell.env.emplace("MSYSTEM", environment.msystem);
      out.push_back(std::move(shell));
    }
    // Going on to another root would add the same ids, such as "msys2:ucrt64", a second time.
    return;
  }
}

// A PowerShell single-quoted literal.
std::string powershell_literal(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    // Inside single quotes PowerShell reads two quotes as one and expands nothing else: C:\it's
    // becomes 'C:\it''s'.
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// The view points into `instance` and must not outlive it. A missing key and an empty value look
// the same.
std::string_view value_or_empty(const VsInstance& instance, const std::string& key) {
  auto found = instance.find(key);
  return found == instance.end() ? std::string_view() : std::string_view(found->second);
}

// Takes the year from the display name: the last word of exactly four digits that starts with
// "20", so "Visual Studio Community 2022" gives "2022". Without such a word it falls back to the
// product line, and to empty text when that is missing too.
std::string vs_version(const VsInstance& instance) {
  std::string_view display = value_or_empty(instance, "displayName");
  std::string_view year;
  size_t pos = 0;
  while (pos < display.size()) {
    size_t start = display.find_first_not_of(" \t\r\n\v\f", pos);
    if (start == std::string_view::npos) break;
    size_t end = display.find_first_of(" \t\r\n\v\f", start);
    std::string_view word =
        display.substr(start, end == std::string_view::npos ? end : end - start);
    if (word.size() == 4 && word.starts_with("20") &&
        std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; }))
      year = word;
    if (end == std::string_view::npos) break;
    pos = end;
  }
  if (!year.empty()) return std::string(year);
  return std::string(value_or_empty(instance, "catalog_productLineVersion"));
}

// Adds up to two shells per Visual Studio instance, a cmd and a PowerShell one, each only when its
// start-up file is there. Without vswhere, or when it fails, nothing is added.
void add_visual_studio(const WindowsLook& look, const std::optional<std::string>& pwsh,
                       const std::string& windows_powershell, const std::string& cmd,
                       std::vector<Shell>& out) {
  const std::string vswhere =
      join_windows_path(look.env_or("ProgramFiles(x86)", "C:\\Program Files (x86)"),
                        "Microsoft Visual Studio\\Installer\\vswhere.exe");
  if (!look.system().is_file(vswhere)) return;
  auto listing = look.system().run_output(vswhere, kVswhereArgs);
  if (!listing) return;
  const auto instances = parse_vs_listing(*listing);
  for (const auto& instance : instances) {
    // Both keys are read with `at` below, which throws when a key is missing.
    if (!instance.contains("instanceId") || !instance.contains("installationPath")) continue;
    const std::string& id = instance.at("instanceId");
    const auto product_line = instance.find("catalog_productLineVersion");
    // Counts the instances of the same product line, this one included, so 2 or more means that
    // another one shares it. Instances without a product line count as one group.
    const auto same_line = std::ranges::count_if(instances, [&](const VsInstance& other) {
      auto theirs = other.find("catalog_productLineVersion");
      if (product_line == instance.end() || theirs == other.end())
        return product_line == instance.end() && theirs == other.end();
      return theirs->second == product_line->second;
    });
    std::string suffix;
    // Community 2022 and Professional 2022 would otherwise both be called "Developer Command
    // Prompt for VS 2022".
    if (same_line >= 2 && instance.contains("displayName"))
      suffix = " (" + instance.at("displayName") + ")";
    const std::string version = vs_version(instance);
    const std::string tools = join_windows_path(instance.at("installationPath"), "Common7\\Tools");
    const std::string dev_cmd = join_windows_path(tools, "VsDevCmd.bat");
    if (look.system().is_file(dev_cmd)) {
      Shell shell =
          make_shell("vs:" + id + ":cmd", "Developer Command Prompt for VS " + version + suffix,
                     cmd, IntegrationLevel::Partial);
      // The path usually contains spaces ("Program Files"), so cmd needs the quotes to take it as
      // one word.
      shell.init = "\"" + dev_cmd + "\"";
      out.push_back(std::move(shell));
    }
    const std::string dev_shell = join_windows_path(tools, "Microsoft.VisualStudio.DevShell.dll");
    if (look.system().is_file(dev_shell)) {
      Shell shell =
          make_shell("vs:" + id + ":pwsh", "Developer PowerShell for VS " + version + suffix,
                     pwsh.value_or(windows_powershell), IntegrationLevel::Full);
      shell.args = {"-NoLogo"};
      // Path and id are passed as literals, so a quote or "$" in them stays plain text.
      // `-SkipAutomaticLocation` keeps the shell in the folder it was started in.
      shell.init = "Import-Module " + powershell_literal(dev_shell) + "; Enter-VsDevShell " +
                   powershell_literal(id) + " -SkipAutomaticLocation";
      out.push_back(std::move(shell));
    }
  }
}

}  // namespace

// Splits vswhere's text output into one map per instance. There is no other separator to go by: an
// instanceId line opens a new map, and every later line belongs to it until the next one. Lines
// without ": " are ignored.
std::vector<VsInstance> parse_vs_listing(std::string_view listing) {
  std::vector<VsInstance> out;
  while (!listing.empty()) {
    size_t end = listing.find('\n');
    std::string_view line = listing.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Only the first ": " splits the line, so a value may contain another one: "displayName: A: B"
    // gives "A: B".
    if (size_t colon = line.find(": "); colon != std::string_view::npos) {
      auto trim = [](std::string_view text) {
        size_t first = text.find_first_not_of(" \t\r\n\v\f");
        if (first == std::string_view::npos) return std::string_view();
        size_t last = text.find_last_not_of(" \t\r\n\v\f");
        return text.substr(first, last - first + 1);
      };
      std::string key(trim(line.substr(0, colon)));
      std::string value(trim(line.substr(colon + 2)));
      // Properties that come before the first instanceId get a map of their own, which
      // `add_visual_studio` skips for lack of an id.
      if (key == "instanceId" || out.empty()) out.emplace_back();
      out.back()[std::move(key)] = std::move(value);
    }
    if (end == std::string_view::npos) break;
    listing.remove_prefix(end + 1);
  }
  return out;
}

// Each step appends to `out`, so moving one changes the order users see.
std::vector<Shell> discover_shells_windows(const ShellSystem& system) {
  const WindowsLook look(system);
  std::vector<Shell> out;
  const std::string system_root = look.env_or("SystemRoot", "C:\\Windows");
  const std::string program_files = look.env_or("ProgramFiles", "C:\\Program Files");

  // PowerShell 7's own folder goes before PATH. The result is kept for the Visual Studio prompts
  // as well.
  auto pwsh = look.first_file(
      {join_windows_path(program_files, "PowerShell\\7\\pwsh.exe"), look.find_on_path("pwsh.exe")});
  if (pwsh) out.push_back(make_shell("pwsh", "PowerShell", *pwsh, IntegrationLevel::Full));

  const std::string windows_powershell =
      join_windows_path(system_root, "System32\\WindowsPowerShell\\v1.0\\powershell.exe");
  if (system.is_file(windows_powershell)) {
    out.push_back(
        make_shell("powershell", "Windows PowerShell", windows_powershell, IntegrationLevel::Full));
  }
  const std::string cmd = join_windows_path(system_root, "System32\\cmd.exe");
  // Added without looking for the file, so the list is never empty.
  out.push_back(make_shell("cmd", "Command Prompt", cmd, IntegrationLevel::Partial));

  add_wsl(look, system_root, out);

  // The roots the registry names come first, then the default folders for all users and for one
  // user. The loop stops at the first one with a bash, so the id "git-bash" appears at most once.
  std::vector<std::optional<std::string>> git_roots;
  for (auto key : kGitForWindowsKeys) git_roots.push_back(look.text_value(key, "InstallPath"));
  git_roots.push_back(join_windows_path(program_files, "Git"));
  git_roots.push_back(look.joined_env("LOCALAPPDATA", "Programs\\Git"));
  for (const auto& root : git_roots) {
    if (!root) continue;
    std::string bash = join_windows_path(*root, "bin\\bash.exe");
    if (!system.is_file(bash)) continue;
    out.push_back(posix_bash("git-bash", "Git Bash", std::move(bash)));
    break;
  }

  add_msys2(look, out);

  // Same search as for Git Bash: registry first, then the default folders, and one entry at most.
  std::vector<std::optional<std::string>> cygwin_roots;
  for (auto key : kCygwinKeys) cygwin_roots.push_back(look.text_value(key, "rootdir"));
  cygwin_roots.push_back(std::string("C:\\cygwin64"));
  cygwin_roots.push_back(std::string("C:\\cygwin"));
  for (const auto& root : cygwin_roots) {
    if (!root) continue;
    std::string bash = join_windows_path(*root, "bin\\bash.exe");
    if (!system.is_file(bash)) continue;
    out.push_back(posix_bash("cygwin", "Cygwin", std::move(bash)));
    break;
  }

  // Unlike PowerShell 7, Nushell is looked for on PATH first.
  auto nu = look.first_file({look.find_on_path("nu.exe"),
                             join_windows_path(program_files, "nu\\bin\\nu.exe"),
                             look.joined_env("LOCALAPPDATA", "Programs\\nu\\bin\\nu.exe"),
                             look.joined_env("USERPROFILE", ".cargo\\bin\\nu.exe")});
  if (nu) out.push_back(make_shell("nu", "Nushell", *nu, IntegrationLevel::Full));

  add_visual_studio(look, pwsh, windows_powershell, cmd, out);
  return out;
}

}  // namespace marlinth::shells
