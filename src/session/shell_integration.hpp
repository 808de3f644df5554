#pragma once
// Loading the shell integration into the shell a session starts.
//
// The integration rewrites the command so that bash, zsh, fish, PowerShell or
// cmd load the scripts that mark prompts, commands and their output. Its
// environment changes are appended to the command's list, so they win over
// the command line's. No scripts are installed: every command is returned
// as given and no shell is marked.

#include <optional>
#include <string>

#include "session/program_command.hpp"
#include "session/terminfo.hpp"
#include "shells/cmd_clink.hpp"

namespace marlinth::session {

struct IntegratedCommand {
  ProgramCommand command;
  // The shell marks prompts but not where output starts (cmd without Clink):
  // the session guesses the output start when Enter is typed.
  bool guess_output_start = false;
};

IntegratedCommand load_shell_integration(ProgramCommand command,
                                         const std::optional<std::string>& shell_id,
                                         const std::optional<std::string>& init,
                                         shells::CmdClink cmd_clink, ShellIntegration integration);

}  // namespace marlinth::session
