#include "session/shell_integration.hpp"

namespace marlinth::session {

IntegratedCommand load_shell_integration(ProgramCommand command,
                                         const std::optional<std::string>& /*shell_id*/,
                                         const std::optional<std::string>& /*init*/,
                                         shells::CmdClink /*cmd_clink*/,
                                         ShellIntegration /*integration*/) {
  // The integration scripts and their loading come with the shell-integration
  // work; until then the shell starts exactly as asked.
  return {std::move(command), false};
}

}  // namespace marlinth::session
