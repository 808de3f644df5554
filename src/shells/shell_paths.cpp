/*
 * Translates paths between a shell's spelling and the host's. shell_paths_for works out the kind
 * of shell from its ID and program and, for Msys and Cygwin, loads the mount table; the two
 * conversion functions then branch on that kind and need only the resulting ShellPaths. Towards
 * the host, mounts are tried before the installation root; on the way back, mounts come first,
 * then the root, then the drive letters. Both directions match whole folder names and rely on
 * trailing separators having been trimmed from the mounts.
 */
#include "shells/shell_paths.hpp"

#include <algorithm>
#include <cstdlib>

#include "base/ascii.hpp"
#include "base/read_file.hpp"
#include "base/utf8.hpp"
#include "shells/program_name.hpp"
#include "shells/shell_system.hpp"

namespace marlinth::shells {
namespace {

constexpr std::string_view kUsrBinBash = "\\usr\\bin\\bash.exe";
constexpr std::string_view kBinBash = "\\bin\\bash.exe";

std::string_view trim_trailing(std::string_view text, std::string_view chars) {
  while (!text.empty() && chars.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  return text;
}

// `from` must not be empty: each hit would then be at `pos` itself and the loop would never end.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  size_t pos = 0;
  for (size_t hit; (hit = text.find(from, pos)) != std::string_view::npos;
       pos = hit + from.size()) {
    out.append(text.substr(pos, hit - pos));
    out.append(to);
  }
  out.append(text.substr(pos));
  return out;
}

// Bounded and for regular files only, as the host's other small text files.
std::optional<std::string> read_text_file(const std::string& path) {
  auto text = base::read_regular_file(path, kMaxTextFile);
  if (!text || !base::is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

std::optional<std::string> utf8_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !base::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

// Splits at runs of spaces and tabs, so no field is empty. The views point into `line`, which must
// outlive them.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (true) {
    pos = line.find_first_not_of(" \t", pos);
    if (pos == std::string_view::npos) break;
    size_t end = line.find_first_of(" \t", pos);
    out.push_back(line.substr(pos, end == std::string_view::npos ? end : end - pos));
    if (end == std::string_view::npos) break;
    pos = end;
  }
  return out;
}

// Adds the mount of one fstab line, or nothing when the line is unusable. `C:/my\040data/ /data
// ntfs` gives the point "/data" and the host folder "C:\my data": "\040" stands for a space, which
// could not appear in a field, and slashes are turned before the trailing one is cut.
void add_fstab_line(std::string_view line, std::optional<std::string_view> temp_folder,
                    std::vector<Mount>& mounts) {
  line = trim_trailing(line, " \t\r\n\v\f");
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  if (line.starts_with('#')) return;
  auto parts = fields(line);
  if (parts.size() < 3) return;
  std::string point = replace_all(parts[1], "\\040", " ");
  point = std::string(trim_trailing(point, "/"));
  // A mount on "/" is trimmed to nothing and skipped here; `root` covers it.
  if (point.empty() || point.front() != '/') return;
  std::string host;
  if (parts[2] == "usertemp") {
    // For "usertemp" the first field is ignored and the folder comes from the caller; without one
    // the line is dropped.
    if (!temp_folder) return;
    host = std::string(trim_trailing(*temp_folder, "\\/"));
  } else if (parts[2] == "cygdrive") {
    return;  // the drive prefix is fixed per kind, never taken from fstab
  } else if (parts[0].size() >= 2 && parts[0][1] == ':') {
    host = replace_all(parts[0], "\\040", " ");
    std::replace(host.begin(), host.end(), '/', '\\');
    host = std::string(trim_trailing(host, "\\"));
  } else {
    return;
  }
  mounts.push_back({std::move(point), std::move(host)});
}

// Longest key first, equal keys in their present order. Not std::stable_sort:
// libstdc++ 12's uses get_temporary_buffer, which clang rejects as deprecated,
// and mount tables hold a handful of entries.
template <typename T, typename Key>
void order_longest_first(std::vector<T>& items, Key key) {
  // An insertion sort: the items before `i` are in order, upper_bound finds the first with a
  // strictly shorter key, and rotate moves item `i` in front of it. Stopping only at a shorter key
  // is what keeps equal keys in order.
  for (size_t i = 1; i < items.size(); ++i) {
    auto place =
        std::upper_bound(items.begin(), items.begin() + static_cast<ptrdiff_t>(i), items[i],
                         [&](const T& a, const T& b) { return key(a) > key(b); });
    std::rotate(place, items.begin() + static_cast<ptrdiff_t>(i),
                items.begin() + static_cast<ptrdiff_t>(i) + 1);
  }
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string slashes_to_backslashes(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

std::string backslashes_to_slashes(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// "c/Users/u" (the text after the drive prefix) as "C:\Users\u".
std::optional<std::string> drive_to_host(std::string_view rest) {
  if (rest.empty() || !is_ascii_letter(rest[0])) return std::nullopt;
  // The letter must stand alone: "c" and "c/x" are drives, "cat/x" is not.
  if (rest.size() > 1 && rest[1] != '/') return std::nullopt;
  std::string out(1, static_cast<char>(rest[0] >= 'a' ? rest[0] - 'a' + 'A' : rest[0]));
  out += ":\\";
  rest.remove_prefix(1);
  while (rest.starts_with('/')) rest.remove_prefix(1);
  out += slashes_to_backslashes(rest);
  return out;
}

struct HostDrive {
  char letter;       // lower case
  std::string rest;  // with "/" separators, no leading one
};

std::optional<HostDrive> host_drive(std::string_view host) {
  if (host.size() < 2 || !is_ascii_letter(host[0]) || host[1] != ':') return std::nullopt;
  std::string_view rest = host.substr(2);
  while (rest.starts_with('\\')) rest.remove_prefix(1);
  char letter = host[0] <= 'Z' ? static_cast<char>(host[0] - 'A' + 'a') : host[0];
  return HostDrive{letter, backslashes_to_slashes(rest)};
}

// The match must end at a folder boundary: "/home" covers "/home" and "/home/u" but not "/homes".
bool mount_covers(std::string_view point, std::string_view path) {
  return path.starts_with(point) && (path.size() == point.size() || path[point.size()] == '/');
}

// The table has the longest point first, so the first hit is the most specific mount.
std::optional<std::string> through_mounts(const ShellPaths& paths, std::string_view path) {
  for (const auto& mount : paths.mounts) {
    if (!mount_covers(mount.shell, path)) continue;
    return std::string(trim_trailing(mount.host, "\\/")) +
           slashes_to_backslashes(path.substr(mount.shell.size()));
  }
  return std::nullopt;
}

// `path` begins with "/", which becomes the joining backslash: "/etc" under "C:\msys64" is
// "C:\msys64\etc".
std::string under_root(const ShellPaths& paths, std::string_view path) {
  return std::string(trim_trailing(paths.root, "\\/")) + slashes_to_backslashes(path);
}

// A relative path only has its slashes turned. For Cygwin, a path under /cygdrive/ is a drive or
// nothing and never falls back to the root. For Msys, mounts go before drives, so a mount at "/c"
// hides drive C; "/usr/x" is no drive, since "u" is followed by "s", and ends up under the root.
std::optional<std::string> msys_or_cygwin_to_host(const ShellPaths& paths, std::string_view path) {
  if (path.empty()) return std::string();
  if (path.front() != '/') return slashes_to_backslashes(path);
  constexpr std::string_view kCygdrive = "/cygdrive/";
  if (paths.kind == ShellPaths::Kind::Cygwin && path.starts_with(kCygdrive))
    return drive_to_host(path.substr(kCygdrive.size()));
  if (auto mounted = through_mounts(paths, path)) return mounted;
  if (paths.kind == ShellPaths::Kind::Msys)
    if (auto drive = drive_to_host(path.substr(1))) return drive;
  return under_root(paths, path);
}

// The two names Windows has given the WSL network share, current one first.
constexpr std::string_view kWslShares[] = {"\\\\wsl.localhost\\", "\\\\wsl$\\"};

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         base::lower_ascii(text.substr(0, prefix.size())) == base::lower_ascii(prefix);
}

std::optional<std::string> wsl_to_host(const ShellPaths& paths, std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  constexpr std::string_view kMnt = "/mnt/";
  // "/mnt/c/x" is the host's "C:\x", but "/mnt/data" names no drive and goes on to the share like
  // any other path of the distribution.
  if (path.starts_with(kMnt))
    if (auto drive = drive_to_host(path.substr(kMnt.size()))) return drive;
  return std::string(kWslShares[0]) + paths.distro + slashes_to_backslashes(path);
}

std::optional<std::string> msys_or_cygwin_from_host(const ShellPaths& paths,
                                                    std::string_view host) {
  std::vector<const Mount*> by_host;
  for (const auto& mount : paths.mounts) by_host.push_back(&mount);
  order_longest_first(by_host, [](const Mount* mount) { return mount->host.size(); });
  for (const Mount* mount : by_host) {
    if (!starts_with_ignoring_case(host, mount->host)) continue;
    std::string_view rest = host.substr(mount->host.size());
    // Without this, a mount on "C:\data" would also claim "C:\database".
    if (!rest.empty() && rest.front() != '\\') continue;
    return mount->shell + backslashes_to_slashes(rest);
  }
  // The root is cut from the program path and may contain "/", while `host` has only backslashes,
  // so both are brought to one form.
  std::string root = slashes_to_backslashes(trim_trailing(paths.root, "\\/"));
  if (starts_with_ignoring_case(host, root)) {
    std::string_view rest = host.substr(root.size());
    if (rest.empty()) return std::string("/");
    // A longer name such as "C:\msys642" fails this test and is handled as an ordinary drive path.
    if (rest.front() == '\\') return backslashes_to_slashes(rest);
  }
  auto drive = host_drive(host);
  if (!drive) return std::nullopt;
  std::string out = paths.kind == ShellPaths::Kind::Cygwin ? "/cygdrive/" : "/";
  out += drive->letter;
  if (!drive->rest.empty()) {
    out += '/';
    out += drive->rest;
  }
  return out;
}

std::optional<std::string> wsl_from_host(const ShellPaths& paths, std::string_view host) {
  for (std::string_view share : kWslShares) {
    if (!starts_with_ignoring_case(host, share)) continue;
    std::string_view rest = host.substr(share.size());
    size_t end = rest.find('\\');
    // A path on another distribution's share has no spelling in this shell, so the answer is none
    // at once. When `end` is npos, the whole rest is the name and the path is the distribution's
    // root.
    if (base::lower_ascii(rest.substr(0, end)) != base::lower_ascii(paths.distro))
      return std::nullopt;
    if (end == std::string_view::npos) return std::string("/");
    std::string out = "/";
    out += backslashes_to_slashes(rest.substr(end + 1));
    return out;
  }
  auto drive = host_drive(host);
  if (!drive) return std::nullopt;
  std::string out = "/mnt/";
  out += drive->letter;
  if (!drive->rest.empty()) {
    out += '/';
    out += drive->rest;
  }
  return out;
}

}  // namespace

std::vector<Mount> mounts_for_root(std::string_view root, std::optional<std::string_view> fstab,
                                   std::optional<std::string_view> temp_folder) {
  std::string r(trim_trailing(root, "\\/"));
  // The built-in mounts go in first. The ordering below keeps equal lengths in place, so they stay
  // ahead of an fstab line for the same point, and the first match wins.
  std::vector<Mount> mounts{{"/bin", r + "\\usr\\bin"}, {"/lib", r + "\\usr\\lib"}};
  if (fstab) {
    std::string_view text = *fstab;
    while (!text.empty()) {
      size_t end = text.find('\n');
      add_fstab_line(text.substr(0, end), temp_folder, mounts);
      // The last line may lack a newline; it has been added by now, and the loop must stop before
      // `end + 1` wraps around.
      if (end == std::string_view::npos) break;
      text.remove_prefix(end + 1);
    }
  }
  order_longest_first(mounts, [](const Mount& mount) { return mount.shell.size(); });
  return mounts;
}

// The ID decides first: "wsl:" makes it Wsl whatever the program, with the distribution's name
// after the colon. Otherwise only a bash whose ID and location both fit is Msys or Cygwin; the
// rest stay Native, with no root or mounts.
ShellPaths shell_paths_for(std::optional<std::string_view> shell_id, std::string_view program) {
  std::string_view id = shell_id.value_or("");
  if (id.starts_with("wsl:")) {
    ShellPaths wsl;
    wsl.kind = ShellPaths::Kind::Wsl;
    wsl.distro = std::string(id.substr(4));
    return wsl;
  }
  if (program_name(program) != "bash") return {};
  std::string norm = slashes_to_backslashes(base::lower_ascii(program));
  ShellPaths paths;
  auto install = [&](ShellPaths::Kind kind, std::string_view suffix) {
    paths.kind = kind;
    // `norm` differs from `program` only in case and separators, not in length, so a suffix found
    // in one can be cut from the other and the root keeps its own spelling.
    paths.root = std::string(program.substr(0, program.size() - suffix.size()));
  };
  if (id == "git-bash" || id.starts_with("msys2:")) {
    if (norm.ends_with(kUsrBinBash)) {
      install(ShellPaths::Kind::Msys, kUsrBinBash);
    } else if (norm.ends_with(kBinBash)) {
      install(ShellPaths::Kind::Msys, kBinBash);
    }
  }
  if (paths.kind == ShellPaths::Kind::Native && id == "cygwin" && norm.ends_with(kBinBash))
    install(ShellPaths::Kind::Cygwin, kBinBash);
  if (paths.kind == ShellPaths::Kind::Native) return paths;
  // An fstab that is missing or unreadable leaves just the two built-in mounts.
  auto fstab = read_text_file(paths.root + "\\etc\\fstab");
  auto temp = utf8_env("TEMP");
  if (!temp) temp = utf8_env("TMP");
  paths.mounts = mounts_for_root(paths.root, fstab, temp);
  return paths;
}

std::optional<std::string> host_path_from_shell(const ShellPaths& paths, std::string_view path) {
  switch (paths.kind) {
    case ShellPaths::Kind::Native:
      return std::string(path);
    case ShellPaths::Kind::Msys:
    case ShellPaths::Kind::Cygwin:
      return msys_or_cygwin_to_host(paths, path);
    case ShellPaths::Kind::Wsl:
      return wsl_to_host(paths, path);
  }
  return std::nullopt;
}

std::optional<std::string> shell_path_from_host(const ShellPaths& paths, std::string_view path) {
  // The helpers below look only for backslashes, so "C:/x" and "C:\x" must read the same by then.
  std::string host = slashes_to_backslashes(path);
  switch (paths.kind) {
    case ShellPaths::Kind::Native:
      return std::string(path);  // a native shell spells paths as the host does
    case ShellPaths::Kind::Msys:
    case ShellPaths::Kind::Cygwin:
      return msys_or_cygwin_from_host(paths, host);
    case ShellPaths::Kind::Wsl:
      return wsl_from_host(paths, host);
  }
  return std::nullopt;
}

}  // namespace marlinth::shells
