/*
 * Turns start options into a running program joined to its channels. Preparing the command touches
 * no pty: it applies the shell integration first, then adjusts the environment around the result.
 * Starting it spawns the prepared command, then hands the pty's two ends to the I/O threads and
 * returns the channel ends the session keeps.
 */
#include "session/start_program.hpp"

#include "base/utf8.hpp"
#include "logging/build_info.hpp"
#include "logging/log_setup.hpp"
#include "session/client_program.hpp"
#include "session/log_targets.hpp"
#include "session/shell_integration.hpp"

namespace marlinth::session {
namespace {

// Variables other terminals set for their own programs; a program that saw
// them would take this terminal for that one.
constexpr std::string_view kForeignTerminalVariables[] = {"WT_SESSION", "WT_PROFILE_ID",
                                                          "ConEmuPID", "ConEmuANSI", "ConEmuHWND"};

}  // namespace

// The return after the switch answers for values outside the enum.
std::string_view describe(SessionError error) {
  switch (error) {
    case SessionError::Io:
      return "session I/O failed";
  }
  return "session error";
}

StartOptions start_options(const base::TermSize& size) {
  StartOptions options;
  options.command = login_shell_command();
  options.size = base::bounded(size);
  if (options.size != size)
    logging::logger(kStartLog)->info(
        "{} rows by {} columns is more than a terminal here has; using {} by {}", size.rows,
        size.cols, options.size.rows, options.size.cols);
  return options;
}

PreparedCommand prepare_command(StartOptions options) {
  // The text and the shell paths are taken while the command is still whole; it is moved into the
  // integration below.
  std::string program_text = base::utf8_lossy(options.command.program);
  auto shell_paths = shells::shell_paths_for(options.shell_id, program_text);
  std::string term = choose_term(options.term, options.shell_integration);
  auto integrated = load_shell_integration(
      std::move(options.command),
      {options.shell_id, options.init, options.cmd_clink, options.shell_integration});
  ProgramCommand command = std::move(integrated.command);
  // Runs after the integration, so a value set by the command line or by the integration goes too.
  for (auto name : kForeignTerminalVariables) remove_env(command, std::string(name));
  // Inserted at the front in reverse, so the list reads in this order.
  if (term == kOwnTerm && !terminfo_in_system_dirs(kOwnTerm))
    default_env(command, "MARLINTH_SUDO_TERM", std::string(kDefaultTerm));
  default_env(command, "TERM_PROGRAM_VERSION", std::string(logging::kBuildInfo.version));
  default_env(command, "TERM_PROGRAM", "marlinth");
  default_env(command, "COLORTERM", "truecolor");
  // Entries at the front yield to later ones: a command that sets TERM=xterm itself keeps xterm.
  default_env(command, "TERM", term);
  if (auto executable = own_executable())
    command = add_client_program(std::move(command), *executable);
  // Only the `command` member of `integrated` was moved out, so its flag can still be read.
  return {std::move(command), std::move(shell_paths), integrated.guess_output_start};
}

base::Result<StartedSession> start_program(StartOptions options) {
  auto log = logging::logger(kStartLog);
  // Copied here because `options` is moved into the preparation, and both are needed for the
  // result.
  auto shell_id = options.shell_id;
  auto size = options.size;
  PreparedCommand prepared = prepare_command(std::move(options));
  log->debug("starting the program");
  auto started = spawn_in_pty(prepared.command, window_size_for(size));
  if (!started) return std::unexpected(started.error());
  log->debug("the program started");

  auto [program_sender, program_receiver] =
      base::bounded_channel<ProgramMessage>(kProgramChannelCapacity);
  auto [input_sender, input_receiver] = input_channel();
  // Both copies must be made before the original sender is moved into the I/O threads.
  ProgramSender wake_sender = program_sender;
  ProgramSender problems_sender = program_sender;
  auto io = start_program_io(std::move(program_sender), std::move(started->reader),
                             std::move(input_receiver), std::move(started->writer));
  if (!io) return std::unexpected(base::Error(SessionError::Io).because(io.error()));
  // Filled by position, in the order `StartedSession` declares its members. The two senders share
  // a type, so swapping them would still compile.
  return StartedSession{
      std::move(started->handle),      std::move(input_sender),     std::move(program_receiver),
      std::move(wake_sender),          std::move(problems_sender),  std::move(shell_id),
      std::move(prepared.shell_paths), prepared.guess_output_start, size};
}

}  // namespace marlinth::session
