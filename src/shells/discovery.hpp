#pragma once
// Shell discovery: the shells installed on this computer that a new tab can
// start. One entry point for every platform, reading the computer only
// through a ShellSystem, so the Windows branch runs and is tested anywhere.
//
// Discovery never fails and reports nothing: whatever cannot be read,
// resolved or run gives no shell, or a lower integration level.
//
// Unix: each known shell name is looked for in PATH's absolute folders, three
// extra folders and the lines of /etc/shells; copies that resolve to one file
// are one shell. Each distinct bash file is asked for its version (bash 3
// gets no integration); those probes run at the same time, and their results
// go back in candidate order, so the list never depends on which ends first.
//
// Windows: PowerShell 7, Windows PowerShell, cmd.exe, WSL distributions, Git
// Bash, MSYS2 environments, Cygwin, Nushell and the Visual Studio developer
// prompts, from fixed folders, the registry and the installer's listing.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shells/shell.hpp"
#include "shells/shell_system.hpp"

namespace marlinth::shells {

Discovery discover_shells(const ShellSystem& system, ShellPlatform platform);

std::vector<Shell> discover_shells_unix(const ShellSystem& system, ShellPlatform platform);
std::vector<Shell> discover_shells_windows(const ShellSystem& system);

// The absolute paths listed in a login-shell file (/etc/shells): each line
// trimmed, CRLF allowed; comments, blanks and relative lines drop out.
std::vector<std::string> login_shell_lines(std::string_view text);

// One Visual Studio installation from the installer's text listing.
using VsInstance = std::map<std::string, std::string>;
// "key: value" lines; "instanceId" (or the first pair) starts an instance.
std::vector<VsInstance> parse_vs_listing(std::string_view listing);

}  // namespace marlinth::shells
