#pragma once
// How a shell spells paths, and the conversions between its spelling and the
// host's.
//
// On Linux every shell is `Native` and paths pass unchanged. The other kinds
// serve Windows shells that write Windows folders in POSIX form: MSYS2 and
// Git Bash (C:\x is /c/x), Cygwin (C:\x is /cygdrive/c/x) and WSL (C:\x is
// /mnt/c/x; the distribution's own files are reached through the WSL share).
// Host paths of those kinds are Windows paths. Nothing here touches files
// except `shell_paths_for`, which reads the installation's fstab once.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlinth::shells {

// A mount point as the shell spells it ("/home", no trailing "/") and the
// Windows folder behind it (no trailing "\").
struct Mount {
  std::string shell;
  std::string host;

  friend bool operator==(const Mount&, const Mount&) = default;
};

struct ShellPaths {
  enum class Kind { Native, Msys, Cygwin, Wsl };

  Kind kind = Kind::Native;
  std::string root;           // Msys, Cygwin: the installation folder
  std::vector<Mount> mounts;  // Msys, Cygwin: longest mount point first
  std::string distro;         // Wsl: the distribution's name

  friend bool operator==(const ShellPaths&, const ShellPaths&) = default;
};

// The conventions of the shell with this ID (from the list of shells) and program path.
ShellPaths shell_paths_for(std::optional<std::string_view> shell_id, std::string_view program);

// The mount table of an installation at `root`: its two built-in mounts and
// the usable lines of its fstab text; "usertemp" lines map to `temp_folder`.
std::vector<Mount> mounts_for_root(std::string_view root, std::optional<std::string_view> fstab,
                                   std::optional<std::string_view> temp_folder);

// A folder the shell reports, as the host spells it; none when it has no host form.
std::optional<std::string> host_path_from_shell(const ShellPaths& paths, std::string_view path);

// A host path as the shell spells it; for Msys, Cygwin and Wsl.
std::optional<std::string> shell_path_from_host(const ShellPaths& paths, std::string_view path);

}  // namespace marlinth::shells
