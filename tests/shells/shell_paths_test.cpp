/*
 * Checks the translation between a shell's own paths and host paths in the order a session needs
 * it. A shell's id and program first give a kind, a root and a list of mounts; those three, or a
 * distribution name for WSL, then drive the two conversions. The conversion tests build their
 * ShellPaths by hand through with_mounts and wsl, so they depend on mounts_for_root but not on the
 * detection step. Paths that have no counterpart on the other side are expected as nullopt, which
 * is distinct from an empty path.
 */
#include "shells/shell_paths.hpp"

#include <gtest/gtest.h>

namespace marlinth::shells {
namespace {

using Kind = ShellPaths::Kind;

TEST(ShellPathsFor, KindAndRootFromIdAndProgram) {
  struct Case {
    std::optional<std::string_view> id;
    std::string_view program;
    Kind kind;
    std::string_view root;
    std::string_view distro;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"wsl:Ubuntu", "/bin/zsh", Kind::Wsl, "", "Ubuntu"},
           {"wsl:", "wsl.exe", Kind::Wsl, "", ""},
           {"git-bash", "C:\\Program Files\\Git\\bin\\bash.exe", Kind::Msys,
            "C:\\Program Files\\Git", ""},
           {"git-bash", "C:\\msys64\\usr\\bin\\bash.exe", Kind::Msys, "C:\\msys64", ""},
           {"msys2:ucrt64", "C:/msys64/usr/bin/BASH.EXE", Kind::Msys, "C:/msys64", ""},
           {"cygwin", "C:\\cygwin64\\bin\\bash.exe", Kind::Cygwin, "C:\\cygwin64", ""},
           {"git-bash", "C:\\msys64\\usr\\bin\\zsh.exe", Kind::Native, "", ""},
           {"cygwin", "C:\\cygwin64\\bin\\zsh.exe", Kind::Native, "", ""},
           {"git-bash", "/usr/bin/bash", Kind::Native, "", ""},
           {std::nullopt, "/bin/bash", Kind::Native, "", ""},
           {std::nullopt, "tmux", Kind::Native, "", ""},
       }) {
    auto paths = shell_paths_for(c.id, c.program);
    EXPECT_EQ(paths.kind, c.kind) << c.program;
    EXPECT_EQ(paths.root, c.root) << c.program;
    EXPECT_EQ(paths.distro, c.distro) << c.program;
    if (c.kind == Kind::Msys || c.kind == Kind::Cygwin) {
      // Two is the floor because /bin and /lib are mounted for a root even when no fstab line adds
      // to them.
      EXPECT_GE(paths.mounts.size(), 2u);
    }
  }
}

TEST(MountsForRoot, ReadsUsableFstabLinesLongestFirst) {
  // Both line endings are mixed on purpose. The comment, the cygdrive line, the two-field line,
  // the mount at / and the relative source must all vanish, while \040 becomes a space and
  // trailing separators go from both columns.
  std::string_view fstab =
      "# comment\r\n"
      "C:/Users /home ntfs binary 0 0\r\n"
      "none /tmp usertemp binary,posix=0 0 0\n"
      "none /cygdrive cygdrive binary 0 0\n"
      "C:/only /two\n"
      "C:/My\\040Files /files/ ntfs binary\n"
      "C:/root / ntfs binary\n"
      "relative /rel ntfs binary\n"
      "  D:\\data\\ /data/deep ntfs binary";
  auto mounts = mounts_for_root("C:\\msys64\\", fstab, "C:\\Temp\\");
  // Order is part of the check: longer mount points come first, so a nested mount is met before
  // its parent. The three four-character ones tie, and /bin and /lib stay ahead of the fstab's
  // /tmp.
  std::vector<Mount> expected{
      {"/data/deep", "D:\\data"},       {"/files", "C:\\My Files"},       {"/home", "C:\\Users"},
      {"/bin", "C:\\msys64\\usr\\bin"}, {"/lib", "C:\\msys64\\usr\\lib"}, {"/tmp", "C:\\Temp"},
  };
  EXPECT_EQ(mounts, expected);
  // Without a temporary folder the usertemp line is left out.
  EXPECT_EQ(mounts_for_root("C:\\r", "none /tmp usertemp binary", std::nullopt).size(), 2u);
}

// Both kinds get the same root and the same /home mount, so differing results for msys and cygwin
// come from the kind alone.
ShellPaths with_mounts(Kind kind) {
  ShellPaths paths;
  paths.kind = kind;
  paths.root = "C:\\msys64";
  paths.mounts = mounts_for_root(paths.root, "C:/Users /home ntfs binary", std::nullopt);
  return paths;
}

ShellPaths wsl(std::string distro) {
  ShellPaths paths;
  paths.kind = Kind::Wsl;
  paths.distro = std::move(distro);
  return paths;
}

TEST(HostPathFromShell, EachKind) {
  struct Case {
    ShellPaths paths;
    std::string_view path;
    std::optional<std::string> host;
  };
  auto msys = with_mounts(Kind::Msys);
  auto cygwin = with_mounts(Kind::Cygwin);
  for (const auto& c : std::initializer_list<Case>{
           {ShellPaths{}, "/home/u/x", "/home/u/x"},
           {msys, "/home/u/x", "C:\\Users\\u\\x"},
           {msys, "/homes", "C:\\msys64\\homes"},
           {msys, "/c", "C:\\"},
           {msys, "/c/Users/u", "C:\\Users\\u"},
           {msys, "/etc", "C:\\msys64\\etc"},
           {msys, "/usr/bin/x", "C:\\msys64\\usr\\bin\\x"},
           {msys, "/bin/ls", "C:\\msys64\\usr\\bin\\ls"},
           {msys, "", ""},
           {msys, "rel/x", "rel\\x"},
           {cygwin, "/cygdrive/d/x", "D:\\x"},
           {cygwin, "/cygdrive/dd", std::nullopt},
           {cygwin, "/c/x", "C:\\msys64\\c\\x"},
           {wsl("Ubuntu"), "/mnt/c/Users", "C:\\Users"},
           {wsl("Ubuntu"), "/mnt/cc", "\\\\wsl.localhost\\Ubuntu\\mnt\\cc"},
           {wsl("Ubuntu"), "/home/u", "\\\\wsl.localhost\\Ubuntu\\home\\u"},
           {wsl("Ubuntu"), "rel", std::nullopt},
           {wsl("Ubuntu"), "", std::nullopt},
       }) {
    EXPECT_EQ(host_path_from_shell(c.paths, c.path), c.host) << c.path;
  }
}

TEST(ShellPathFromHost, EachKind) {
  struct Case {
    ShellPaths paths;
    std::string_view host;
    std::optional<std::string> shell;
  };
  auto msys = with_mounts(Kind::Msys);
  auto cygwin = with_mounts(Kind::Cygwin);
  ShellPaths bare_msys;
  bare_msys.kind = Kind::Msys;
  bare_msys.root = "C:\\msys64";
  for (const auto& c : std::initializer_list<Case>{
           {bare_msys, "C:\\Users\\u", "/c/Users/u"},
           {msys, "c:\\users\\u", "/home/u"},
           {msys, "C:\\Users", "/home"},
           {msys, "C:\\UsersX", "/c/UsersX"},
           {msys, "C:\\msys64", "/"},
           {msys, "C:/msys64/etc", "/etc"},
           {msys, "D:", "/d"},
           {msys, "\\\\server\\share", std::nullopt},
           {cygwin, "D:\\x", "/cygdrive/d/x"},
           {wsl("Ubuntu"), "C:\\Users\\u", "/mnt/c/Users/u"},
           {wsl("Ubuntu"), "\\\\wsl.localhost\\Ubuntu\\home\\u", "/home/u"},
           {wsl("Ubuntu"), "\\\\WSL$\\ubuntu", "/"},
           {wsl("Debian"), "\\\\wsl.localhost\\Ubuntu\\home\\u", std::nullopt},
       }) {
    EXPECT_EQ(shell_path_from_host(c.paths, c.host), c.shell) << c.host;
  }
}

}  // namespace
}  // namespace marlinth::shells
