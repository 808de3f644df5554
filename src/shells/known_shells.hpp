#pragma once
// Which programs are shells, by the one naming rule of program_name.hpp.
//
// Four shells have an integration script of their own; `other_known_shell`
// also knows the shells and command interpreters without one, so that the
// session host can tell a shell waiting at its prompt from a command.

#include <optional>
#include <string_view>

namespace marlinth::shells {

enum class IntegrationShell { Bash, Zsh, Fish, PowerShell };

// bash, zsh, fish, pwsh and powershell; none for any other name.
std::optional<IntegrationShell> integration_shell(std::string_view program);

// An integration shell, or one of sh, nu, ksh, csh, ion, cmd, wsl, dash, mksh,
// oksh, yash, tcsh, xonsh, elvish and busybox.
bool other_known_shell(std::string_view program);

}  // namespace marlinth::shells
