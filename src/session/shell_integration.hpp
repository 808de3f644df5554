#pragma once
// Loading the shell integration into the program a session starts.
//
// With integration on, the scripts' folder is written (integration_folder.hpp)
// and bash, zsh, fish and PowerShell, recognised by their file name, get
// arguments and environment that make them load their script from it while
// still reading the user's own start-up files. WSL and cmd.exe launches are
// prepared even with integration off. Every change is appended to the
// command's environment list, so it wins over the command line's.
//
// Nothing here fails a start: a folder that cannot be written (logged), an
// old bash (logged), arguments outside a shell's list, or a folder path the
// shell would read differently (logged) leave the program as it would start
// without integration. Every wait is bounded: the bash version probe gets
// `kBashProbeDeadline` and at most `kMaxBashProbeOutput` bytes, and runs only
// for a bash file whose answer is not kept (bash_version_cache.hpp).

#include <chrono>
#include <optional>
#include <string>

#include "session/program_command.hpp"
#include "session/terminfo.hpp"
#include "shells/cmd_clink.hpp"
#include "shells/shell_system.hpp"

namespace marlinth::session {

// A hung probe means a bash started without integration, not a session that
// never starts.
inline constexpr std::chrono::seconds kBashProbeDeadline{5};
inline constexpr size_t kMaxBashProbeOutput = 64 * 1024;

struct IntegratedCommand {
  ProgramCommand command;
  // The shell marks prompts but not where output starts (cmd without Clink):
  // the session guesses the output start when Enter is typed.
  bool guess_output_start = false;
};

struct LaunchOptions {
  std::optional<std::string> shell_id;
  std::optional<std::string> init;
  shells::CmdClink cmd_clink = shells::CmdClink::Auto;
  ShellIntegration integration = ShellIntegration::Off;
};

// `host` is how the cmd.exe launch looks for Clink (registry, install folders).
IntegratedCommand load_shell_integration(ProgramCommand command, const LaunchOptions& options,
                                         const shells::ShellSystem& host);
// The same on the real machine.
IntegratedCommand load_shell_integration(ProgramCommand command, const LaunchOptions& options);

}  // namespace marlinth::session
