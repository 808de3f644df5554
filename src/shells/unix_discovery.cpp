/*
 * Finds the shells of a Unix machine by looking for known names in the PATH folders, a few extra
 * folders and the lines of /etc/shells. Paths that resolve to the same file are kept once, under
 * the first name and path that reached it. Each bash that remains is asked for its version in a
 * task of its own, and the answers are collected before the list is built, because the rating
 * decides which copy gets the plain id.
 */
#include <algorithm>
#include <future>

#include "base/trim.hpp"
#include "shells/bash_version.hpp"
#include "shells/discovery.hpp"

namespace marlinth::shells {
namespace {

struct KnownShell {
  std::string_view name;
  std::string_view display_name;
};

// Searched in this order; bash is rated by its version, the others by name.
constexpr KnownShell kUnixShells[] = {
    {"zsh", "zsh"},         {"bash", "bash"},   {"fish", "fish"},     {"nu", "Nushell"},
    {"pwsh", "PowerShell"}, {"xonsh", "xonsh"}, {"elvish", "elvish"}, {"tcsh", "tcsh"},
    {"ksh", "ksh"},         {"mksh", "mksh"},   {"dash", "dash"},
};

// These come after the PATH folders, so a copy that PATH also reaches is listed in its PATH
// position.
constexpr std::string_view kExtraShellDirs[] = {"/opt/homebrew/bin", "/usr/local/bin",
                                                "/home/linuxbrew/.linuxbrew/bin"};

// Bash gets None here; `bash_level` replaces it once its probe has answered.
IntegrationLevel level_by_name(std::string_view name) {
  if (name == "zsh" || name == "fish" || name == "nu" || name == "pwsh")
    return IntegrationLevel::Full;
  return IntegrationLevel::None;
}

std::vector<std::string> search_folders(const ShellSystem& system) {
  std::vector<std::string> out;
  if (auto path = system.env_var("PATH")) {
    std::string_view rest = *path;
    while (true) {
      size_t colon = rest.find(':');
      std::string_view piece = rest.substr(0, colon);
      // Empty and relative pieces are dropped: "/usr/bin::bin:/bin" gives "/usr/bin" and "/bin".
      if (piece.starts_with('/')) out.emplace_back(piece);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (auto folder : kExtraShellDirs) out.emplace_back(folder);
  return out;
}

std::string joined(std::string_view folder, std::string_view name) {
  while (folder.ends_with('/')) folder.remove_suffix(1);
  // For the folder "/" nothing is left at this point, and the result is still right: "/" and "zsh"
  // give "/zsh".
  std::string out(folder);
  out += '/';
  out += name;
  return out;
}

// One remaining copy of a shell: the path as found, and for bash its probe.
struct Candidate {
  size_t shell;  // index into kUnixShells
  std::string path;
  // Valid only for bash, so `valid()` later tells which candidates have an answer to wait for.
  std::future<std::optional<std::string>> probe;
  IntegrationLevel level = IntegrationLevel::None;
};

// A bash that could not be run, or whose text yields no major version, stays in the list but
// counts as None.
IntegrationLevel bash_level(std::optional<std::string> version_text) {
  if (!version_text) return IntegrationLevel::None;
  auto major = bash_major_version(*version_text);
  return major && *major >= kFirstIntegratedBash ? IntegrationLevel::Full : IntegrationLevel::None;
}

}  // namespace

std::vector<std::string> login_shell_lines(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = base::trim_white_space(line);
    // Keeping only lines that start with "/" also drops blank lines and "#" comments.
    if (line.starts_with('/')) out.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

std::vector<Shell> discover_shells_unix(const ShellSystem& system, ShellPlatform platform) {
  const auto folders = search_folders(system);
  const auto login_shells = login_shell_lines(system.read_text("/etc/shells").value_or(""));
  std::vector<std::string> seen;
  std::vector<Candidate> kept;
  const std::vector<std::string> version_arg{"--version"};
  for (size_t shell = 0; shell < std::size(kUnixShells); ++shell) {
    const std::string_view name = kUnixShells[shell].name;
    std::vector<std::string> candidates;
    for (const auto& folder : folders) {
      std::string path = joined(folder, name);
      if (system.is_file(path)) candidates.push_back(std::move(path));
    }
    for (const auto& line : login_shells) {
      if (std::string_view(line).substr(line.rfind('/') + 1) == name && system.is_file(line))
        candidates.push_back(line);
    }
    for (auto& path : candidates) {
      // `seen` is shared by all names. If /bin links to /usr/bin, zsh is listed once; if ksh and
      // mksh are the same file, it is listed as ksh, which is searched first. A path that cannot
      // be resolved is compared as it stands.
      std::string resolved = system.canonicalize(path).value_or(path);
      if (std::ranges::find(seen, resolved) != seen.end()) continue;
      seen.push_back(std::move(resolved));
      Candidate candidate{shell, std::move(path), {}, level_by_name(name)};
      // Started now and collected below: every bash is probed at the same time.
      if (name == "bash") {
        // The task copies the path, since the candidate is moved into `kept` right after. With
        // both launch flags the library may defer a task, which then runs inside `get()` below.
        candidate.probe = std::async(std::launch::async | std::launch::deferred,
                                     [&system, &version_arg, path = candidate.path] {
                                       return system.run_output(path, version_arg);
                                     });
      }
      kept.push_back(std::move(candidate));
    }
  }
  for (auto& candidate : kept)
    if (candidate.probe.valid()) candidate.level = bash_level(candidate.probe.get());

  std::vector<Shell> out;
  for (size_t shell = 0; shell < std::size(kUnixShells); ++shell) {
    const auto& known = kUnixShells[shell];
    auto mine = [shell](const Candidate& c) { return c.shell == shell; };
    auto first = std::ranges::find_if(kept, mine);
    if (first == kept.end()) continue;
    // The plain id goes to the first fully integrated copy, else to the first one found. If
    // /bin/bash is rated None and /usr/local/bin/bash Full, the latter is "bash" and the former
    // "bash:/bin/bash"; their order in the list does not change.
    auto primary = std::ranges::find_if(
        kept, [&](const Candidate& c) { return mine(c) && c.level == IntegrationLevel::Full; });
    if (primary == kept.end()) primary = first;
    const bool login_args = platform == ShellPlatform::MacOs &&
                            (known.name == "bash" || known.name == "fish" || known.name == "zsh");
    for (auto it = first; it != kept.end(); ++it) {
      if (!mine(*it)) continue;
      Shell found;
      if (it == primary) {
        found.id = std::string(known.name);
        found.name = std::string(known.display_name);
      } else {
        found.id = std::string(known.name) + ":" + it->path;
        found.name = std::string(known.display_name) + " (" + it->path + ")";
      }
      found.program = it->path;
      if (login_args) found.args = {"-l"};
      found.integration = it->level;
      out.push_back(std::move(found));
    }
  }
  return out;
}

}  // namespace marlinth::shells
