/*
 * Connects, says hello, and for hosts that can describe themselves sends one request and reads
 * events until the answer or a limit. Failures after the connection are logged at debug level and
 * folded into NoAnswer, so the caller sees a reason only in the log.
 */
#include "ipc/session/probe.hpp"

#include <cerrno>

#include <fmt/format.h>

#include "ipc/hello.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/session/events.hpp"
#include "ipc/session/requests.hpp"
#include "logging/build_info.hpp"
#include "logging/log_setup.hpp"

namespace marlinth::ipc::session {

namespace {

// Hosts before this version know no Describe; they are all plain sessions.
constexpr uint16_t kDescribeVersion = 4;

// Any other connect failure, such as ENOENT for a missing socket file, counts as NoAnswer.
bool is_refused(const IpcError& error) {
  return error.kind == IpcErrorKind::Io && error.source.kind == IoErrorKind::Os &&
         error.source.os_code == ECONNREFUSED;
}

void log_no_answer(const Endpoint& endpoint, std::string_view why) {
  logging::logger("marlinth_ipc::session")->debug("no answer from {}: {}", endpoint.path(), why);
}

}  // namespace

ProbeOutcome probe_session(const Endpoint& endpoint, const ProbeLimits& limits) {
  auto connection = connect(endpoint);
  if (!connection) {
    if (is_refused(connection.error())) return probe::Refused{};
    log_no_answer(endpoint, connection.error().text());
    return probe::NoAnswer{};
  }
  // The connection closes when it goes out of scope, on every path below.
  auto version = hello(*connection, fmt::format("marlinthd {}", logging::kBuildInfo.version));
  if (!version) {
    log_no_answer(endpoint, version.error().text());
    return probe::NoAnswer{};
  }
  if (*version < kDescribeVersion) return probe::Answered{0, "session"};

  // Set once as a point in time, so all the reads below share one budget instead of each getting a
  // fresh one.
  connection->set_deadline(Clock::now() + limits.deadline);
  if (auto sent = send_session_request(connection->writer, request::Describe{}); !sent) {
    log_no_answer(endpoint, sent.error().text());
    return probe::NoAnswer{};
  }
  // The bound is inclusive because the description itself needs a read: with max_events 2, two
  // other events may pass and the third read may still succeed.
  for (size_t read = 0; read <= limits.max_events; ++read) {
    auto event = read_session_event(connection->reader);
    if (!event) {
      log_no_answer(endpoint, event.error().text());
      return probe::NoAnswer{};
    }
    if (auto* description = std::get_if<event::Description>(&*event)) {
      return probe::Answered{description->pid, std::move(description->label)};
    }
    if (std::holds_alternative<event::Exited>(*event)) {
      log_no_answer(endpoint, "the session is ending");
      return probe::NoAnswer{};
    }
  }
  log_no_answer(endpoint, fmt::format("no description within {} events", limits.max_events));
  return probe::NoAnswer{};
}

}  // namespace marlinth::ipc::session
