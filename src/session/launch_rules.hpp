#pragma once
// The per-shell launch rules behind shell_integration.hpp, one file each.
// `folder` is the scripts' folder, none when integration is off or the folder
// could not be written.

#include <optional>
#include <string>
#include <string_view>

#include "session/log_targets.hpp"
#include "session/shell_integration.hpp"
#include "shells/shell_paths.hpp"

namespace marlinth::session::detail {

// This process's own variable; not UTF-8 counts as unset.
std::optional<std::string> host_env(std::string_view name);
// A variable as the program will see it: the command's last change for the
// name, else this process's own value (not UTF-8 counts as unset).
std::optional<std::string> current_env(const ProgramCommand& command, std::string_view name);

// Each argument equals one of `allowed`, ASCII letters compared without case.
bool only_allowed_args(const ProgramCommand& command,
                       std::initializer_list<std::string_view> allowed);

ProgramCommand bash_launch(ProgramCommand command, const std::string& folder,
                           const shells::ShellPaths& paths);
ProgramCommand wsl_launch(ProgramCommand command, const std::optional<std::string>& folder);
IntegratedCommand cmd_launch(ProgramCommand command, const std::optional<std::string>& folder,
                             const LaunchOptions& options, const shells::ShellSystem& host);
ProgramCommand powershell_launch(ProgramCommand command, const std::string& folder,
                                 const std::optional<std::string>& init);
// PowerShell without the integration still runs its init text.
ProgramCommand powershell_integration_args(ProgramCommand command,
                                           const std::optional<std::string>& init);

}  // namespace marlinth::session::detail
