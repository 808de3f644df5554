#pragma once
// The seven shell-integration scripts, as built into the programs: the
// session host writes them into a folder of the runtime directory and points
// each shell at it; the client prints them for loading by hand.
//
// The table's order and texts are fixed at build time. Its version stamp is
// the FNV-1a 64-bit hash over every entry's path, a 0x00 byte and its text,
// in table order, so every change to a script (a comment included) gives a
// new stamp, and so a folder of its own.
//
//   1 bash/marlinth.bash                       bash 4+, also read through ENV
//   2 zsh/.zshenv                              zsh, through ZDOTDIR; loads 3
//   3 zsh/marlinth.zsh                         the zsh integration
//   4 fish/fish/vendor_conf.d/marlinth.fish    fish, through XDG_DATA_DIRS
//   5 powershell/marlinth.ps1                  PowerShell
//   6 cmd/marlinth.lua                         Clink inside cmd.exe, through CLINK_PATH
//   7 wsl/start.sh                             sh inside a WSL distribution

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shells/known_shells.hpp"

namespace marlinth::shells {

struct IntegrationScript {
  std::string_view path;  // relative, "/" separators
  std::string_view text;  // UTF-8
};

inline constexpr size_t kIntegrationScriptCount = 7;

namespace detail {
// Generated at build time from the script files (scripts/embed.cmake).
extern const IntegrationScript kIntegrationScripts[kIntegrationScriptCount];
}  // namespace detail

std::span<const IntegrationScript, kIntegrationScriptCount> integration_scripts();

// 16 lower-case hexadecimal digits.
std::string integration_version();

// The text a user loads by hand into that shell: for zsh marlinth.zsh (its
// .zshenv only serves the session host's start).
std::string_view hand_loaded_script(IntegrationShell shell);

// The scripts' paths inside the folder, by name.
inline constexpr std::string_view kBashScript = "bash/marlinth.bash";
inline constexpr std::string_view kZshFolder = "zsh";
inline constexpr std::string_view kFishFolder = "fish";
inline constexpr std::string_view kPowerShellScript = "powershell/marlinth.ps1";
inline constexpr std::string_view kCmdFolder = "cmd";

}  // namespace marlinth::shells
