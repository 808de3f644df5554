/*
 * Takes one session from its arguments to its end, undoing earlier steps when a later one fails.
 * Arguments are checked before anything is bound. Once binding has succeeded, every return from
 * run_serve releases the endpoint first. The listener and the session are moved into
 * serve_session, so afterwards only the endpoint is left to clean up here.
 */
#include "session/serve_command.hpp"

#include <cerrno>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/platform/endpoint.hpp"
#include "session/bind_endpoint.hpp"
#include "session/serve_loop.hpp"
#include "session/serve_options.hpp"
#include "session/session_state.hpp"
#include "session/start_program.hpp"

namespace marlinth::session {

namespace {

// The one line the coordinator reads; a failure to write "ready" is the
// command's error, a failure to write an error line changes nothing.
[[nodiscard]] base::Status write_start_line(std::FILE* out, const base::Status& outcome) {
  ::flockfile(out);
  std::string line =
      outcome ? std::string("ready\n") : fmt::format("error: {}\n", outcome.error().chain());
  // The stream may buffer the line, so a write error can show up only at the flush; both results
  // count.
  const bool written = std::fputs(line.c_str(), out) >= 0 && std::fflush(out) == 0;
  // Saved at once, since unlocking the stream may change errno before the error is built.
  const int saved = errno;
  ::funlockfile(out);
  if (!outcome || written) return {};
  return std::unexpected(base::os_error(saved));
}

}  // namespace

base::Status run_serve(std::span<const std::string_view> args, std::FILE* start_line) {
  auto parsed = parse_serve_args(args);
  if (!parsed) return std::unexpected(parsed.error());
  HostSetting host = host_setting();
  // Parsing can succeed without an ID, and binding below dereferences it.
  if (!parsed->id) return std::unexpected(base::Error(CommandLineError::MissingId));
  StartOptions options = serve_start_options(*parsed, host);
  vt::TerminalOptions terminal = terminal_options(host);

  auto bound = bind_endpoint(*parsed->id);
  if (!bound) {
    (void)write_start_line(start_line, std::unexpected(bound.error()));
    return std::unexpected(bound.error());
  }
  // Copied before options is moved into start_program; both the error text and the Describe label
  // need it later.
  const std::string program = base::utf8_lossy(options.command.program);
  auto started = start_program(std::move(options));
  if (!started) {
    base::Error error =
        base::Error(fmt::format("starting {}", program)).because(std::move(started.error()));
    // The listener goes first, so no client is left waiting on a dead socket.
    { ipc::Listener closing = std::move(bound->listener); }
    release_endpoint(bound->endpoint);
    (void)write_start_line(start_line, std::unexpected(error));
    return std::unexpected(std::move(error));
  }
  SessionState session(vt::VtTerminal(started->size, terminal), std::move(*started));
  if (auto ready = write_start_line(start_line, {}); !ready) {
    { ipc::Listener closing = std::move(bound->listener); }
    release_endpoint(bound->endpoint);
    // The program is already running at this point, so giving up has to deal with it as well as
    // the endpoint.
    if (session.program) reap_program(*session.program);
    return ready;
  }
  auto served = serve_session(std::move(session), std::move(bound->listener), bound->endpoint,
                              ServeLabels{program, parsed->from});
  // Comes before the result is examined, so a failed serve gives up the endpoint too.
  release_endpoint(bound->endpoint);
  if (!served) return std::unexpected(served.error());
  return {};
}

}  // namespace marlinth::session
