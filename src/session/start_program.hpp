#pragma once
// Starting the session's program: TERM choice, the shell integration's
// rewrite, the program's environment, the pty and the two I/O threads.
//
// Environment precedence, lowest first: TERM, COLORTERM, TERM_PROGRAM,
// TERM_PROGRAM_VERSION, MARLINTH_SUDO_TERM and MARLINTH_CLI (put at the
// front here); the command line's changes; the integration's variables;
// the removal of variables that would make the program believe it runs in
// another terminal; and a PATH change for the client program last.
//
// The result is what the session state is built from; from then on output
// arrives only through `program_receiver` and input leaves only through
// `input_sender` (bounded, program_input.hpp).

#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/term_size.hpp"
#include "session/program_command.hpp"
#include "session/program_io.hpp"
#include "session/pty.hpp"
#include "session/terminfo.hpp"
#include "shells/cmd_clink.hpp"
#include "shells/shell_paths.hpp"

namespace marlinth::session {

// Failures of `start_program` other than the pty's own (which pass through
// as they are, see pty.hpp).
enum class SessionError {
  Io,
};
std::string_view describe(SessionError error);

struct StartOptions {
  ProgramCommand command;
  std::optional<std::string> term;
  std::optional<std::string> shell_id;
  std::optional<std::string> init;
  shells::CmdClink cmd_clink = shells::CmdClink::Auto;
  base::TermSize size;
  ShellIntegration shell_integration = ShellIntegration::Off;
};

// Defaults: the login shell, for a terminal of `size`.
StartOptions start_options(const base::TermSize& size);

// What the session state needs of a started program.
struct StartedSession {
  std::optional<ProgramHandle> program;  // none for a tmux pane's session
  InputSender input_sender;
  ProgramReceiver program_receiver;
  ProgramSender wake_sender;
  ProgramSender problems_sender;
  std::optional<std::string> shell_id;
  shells::ShellPaths shell_paths;
  bool guess_output_start = false;
  base::TermSize size;
};

// The command as it will be started (every step before the pty); separate so
// the environment it gets can be checked without starting anything.
struct PreparedCommand {
  ProgramCommand command;
  shells::ShellPaths shell_paths;
  bool guess_output_start = false;
};
PreparedCommand prepare_command(StartOptions options);

[[nodiscard]] base::Result<StartedSession> start_program(StartOptions options);

}  // namespace marlinth::session
