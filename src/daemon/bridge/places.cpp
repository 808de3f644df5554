/*
 * Turns a requested place into a connected LocalPeer, or into an error that explains why not.
 * open_place picks an opener by the alternative the variant holds: a session gets one connect
 * attempt, the info text needs no connection, and a coordinator that does not answer is started
 * and then polled for. The coordinator's steps run in a fixed order: replace an older one, try a
 * direct connect, then spawn and connect again. Only g_coordinator_checked is kept between calls,
 * so later channels go straight to the connect.
 */
#include "daemon/bridge/places.hpp"

#include <atomic>
#include <thread>

#include <fmt/format.h>

#include "daemon/bridge/bridge_info.hpp"
#include "daemon/child_output.hpp"
#include "daemon/daemon_error.hpp"
#include "daemon/session_host_path.hpp"
#include "ipc/frame.hpp"
#include "ipc/hello.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/platform/endpoint.hpp"
#include "ipc/platform/spawn.hpp"
#include "ipc/protocol/replies.hpp"
#include "ipc/protocol/requests.hpp"
#include "logging/log_setup.hpp"

namespace marlinth::daemon::bridge {
namespace {

using Clock = std::chrono::steady_clock;
using Opened = base::Result<LocalPeer>;

// Set by the first coordinator channel: the protocol check runs once.
std::atomic<bool> g_coordinator_checked{false};

// How long an old coordinator gets to answer Stop before it is waited out.
constexpr std::chrono::seconds kStopReplyPatience{5};

[[nodiscard]] std::expected<ipc::Connection, ipc::IpcError> connect_raw(
    const ipc::Endpoint& endpoint) {
  // The bridge says no hello of its own here, so the first bytes the peer reads are the ones
  // relayed to it.
  return ipc::connect_path(endpoint.path(), ipc::ReadBuffering::Unbuffered);
}

// Asks a running coordinator of an older Marlinth to stop; false when none
// runs or it is not older. Its reply, whatever it is, is read and dropped.
bool stop_older_coordinator(const ipc::Endpoint& endpoint) {
  auto connection = ipc::connect(endpoint);
  if (!connection) return false;
  auto version = ipc::hello(*connection, "marlinthd-bridge");
  // A failed hello leaves the coordinator alone, just as an equal or newer protocol does: only a
  // version known to be lower leads to Stop.
  if (!version || *version >= ipc::PROTOCOL_NEWEST) return false;
  logging::logger("marlinthd::bridge")
      ->info("replacing the coordinator of an older Marlinth (protocol {})", *version);
  // The relay opens places on its frame-loop thread, so a coordinator that never replied would
  // otherwise hold up every other channel too.
  connection->set_deadline(Clock::now() + kStopReplyPatience);
  (void)ipc::send_request(connection->writer, ipc::request::Stop{});
  (void)ipc::read_reply(connection->reader);
  // True means that Stop was attempted, not that it was obeyed; the caller watches the endpoint to
  // find out.
  return true;
}

// Whatever happens, the caller goes on: an old coordinator gets
// kCoordinatorPatience to go.
void replace_older_coordinator(const ipc::Endpoint& endpoint) {
  if (!stop_older_coordinator(endpoint)) return;
  const auto deadline = Clock::now() + kCoordinatorPatience;
  while (Clock::now() < deadline) {
    // A failed connect is the sign that the old coordinator has gone. When the deadline passes
    // first, the loop just ends and open_coordinator connects to whatever still answers.
    if (!ipc::connect(endpoint)) return;
    std::this_thread::sleep_for(kCoordinatorPoll);
  }
}

std::string first_line_failure(FirstLineError error) {
  switch (error) {
    case FirstLineError::TimedOut:
      return "it wrote no line in time";
    case FirstLineError::Unreadable:
      return "its first line could not be read";
  }
  return "";
}

// Starts this very program as the coordinator and waits for its first line.
[[nodiscard]] base::Status spawn_coordinator() {
  auto own_path = own_executable();
  if (!own_path) return std::unexpected(std::move(own_path.error()));
  ipc::Command command;
  command.program = own_path->string();
  command.stdin_mode = ipc::Stdio::Null;
  command.stdout_mode = ipc::Stdio::Pipe;
  command.stderr_mode = ipc::Stdio::Null;
  auto child = ipc::spawn_helper(command);
  if (!child) return std::unexpected(base::Error(child.error().text));
  // The text of the line is not examined. A child that ends without writing gives an empty line,
  // which counts as started too; the connect loop in start_coordinator then decides.
  auto line = read_first_line_within("coordinator-first-line", std::move(child->stdout_pipe),
                                     Clock::now() + kCoordinatorPatience);
  // Only a timeout leaves a child that has to be killed, and this must come before the child is
  // moved into the waiter below, which reaps it in every case.
  if (!line && line.error() == FirstLineError::TimedOut) (void)ipc::kill_child(*child);
  start_detached("coordinator-waiter",
                 [child = std::move(*child)]() mutable { (void)ipc::wait_child(child); });
  if (!line) return std::unexpected(base::Error(first_line_failure(line.error())));
  return {};
}

[[nodiscard]] Opened start_coordinator(const ipc::Endpoint& endpoint) {
  if (auto started = spawn_coordinator(); !started)
    return std::unexpected(daemon_error(DaemonError::StartingCoordinator, started.error().chain()));
  // This is a fresh deadline: the first line had its own 10 seconds, so a start can take about 20
  // in all.
  const auto deadline = Clock::now() + kCoordinatorPatience;
  for (;;) {
    auto connection = connect_raw(endpoint);
    if (connection) return socket_peer(std::move(*connection));
    // Checked after the attempt, so at least one connect is made and the error reported is that of
    // the latest try.
    if (Clock::now() >= deadline)
      return std::unexpected(
          daemon_error(DaemonError::CoordinatorDidNotStart, connection.error().to_error().chain()));
    std::this_thread::sleep_for(kCoordinatorPoll);
  }
}

[[nodiscard]] Opened open_coordinator(const ipc::Instance& instance) {
  auto endpoint = ipc::coordinator_endpoint(instance);
  if (!endpoint) return std::unexpected(base::Error(endpoint.error().text()));
  // The exchange sets the flag before the check runs, so a second caller skips the check even
  // while the first is still in it.
  if (!g_coordinator_checked.exchange(true)) replace_older_coordinator(*endpoint);
  if (auto connection = connect_raw(*endpoint)) return socket_peer(std::move(*connection));
  return start_coordinator(*endpoint);
}

[[nodiscard]] Opened open_session(const ipc::Instance& instance, ipc::SessionId id) {
  auto endpoint = ipc::session_endpoint(instance, id);
  if (!endpoint) return std::unexpected(base::Error(endpoint.error().text()));
  auto connection = connect_raw(*endpoint);
  if (!connection)
    return std::unexpected(daemon_error(DaemonError::SessionNotHere, ipc::format_session_id(id),
                                        connection.error().to_error().chain()));
  return socket_peer(std::move(*connection));
}

[[nodiscard]] Opened open_info() {
  auto own_path = own_executable();
  // An unknown executable path is no failure here: the text is then built without one.
  return text_peer(bridge_info_text(own_path ? std::optional(*own_path) : std::nullopt));
}

}  // namespace

base::Result<LocalPeer> open_place(const ipc::Instance& instance, const ipc::bridge::Place& place) {
  if (std::holds_alternative<ipc::bridge::PlaceCoordinator>(place))
    return open_coordinator(instance);
  if (const auto* session = std::get_if<ipc::bridge::PlaceSession>(&place))
    return open_session(instance, session->id);
  return open_info();
}

}  // namespace marlinth::daemon::bridge
