#include "session/client_connection.hpp"

#include <atomic>
#include <system_error>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "config/load/outside_programs.hpp"
#include "ipc/hello.hpp"
#include "ipc/platform/peer.hpp"
#include "logging/log_setup.hpp"
#include "logging/thread.hpp"
#include "session/client_queue.hpp"

namespace marlinth::session {

namespace {

namespace request = ipc::session::request;

constexpr std::string_view kLogTarget = "marlinth_session::clients";
// Pause after a failed accept, so a persistent failure (no descriptors left)
// does not spin.
constexpr auto kAcceptRetryPause = std::chrono::milliseconds(100);
// The first version that knows `SessionEvent::Restricted`.
constexpr uint16_t kRestrictedEventVersion = 23;

std::atomic<ClientId> next_client_id{1};

bool loop_send(LoopSender& loop, ProgramSender& wake, LoopMessage message) {
  if (!loop.send(std::move(message))) return false;
  wake_loop(wake);
  return true;
}

// What an outside program may ask for without permission: end the session,
// notify, or set the pane's status.
bool allowed_when_restricted(const ipc::session::SessionRequest& request) {
  return std::holds_alternative<request::End>(request) ||
         std::holds_alternative<request::Notify>(request) ||
         std::holds_alternative<request::SetStatus>(request);
}

void serve_restricted(ClientId id, ipc::Connection& connection, uint16_t version,
                      const ipc::Peer& peer, LoopSender& loop, ProgramSender& wake) {
  auto log = logging::logger(kLogTarget);
  const auto* outside = std::get_if<ipc::PeerOutside>(&peer);
  log->info(
      "client {} is a program outside Marlinth, which may only notify, set the status or end the "
      "session: {}",
      id, outside ? outside->name : std::string());
  if (version >= kRestrictedEventVersion) {
    connection.writer.set_deadline(LoopClock::now() + kWriteDeadline);
    (void)ipc::session::write_session_event(
        connection.writer, ipc::session::event::Restricted{ipc::outside_refusal_text(peer)});
    connection.writer.set_deadline(std::nullopt);
  }
  for (;;) {
    auto read = ipc::session::read_session_request(connection.reader);
    if (!read) return;
    if (!allowed_when_restricted(*read)) {
      log->debug("client {} asked what it may not; closing", id);
      return;
    }
    const bool end = std::holds_alternative<request::End>(*read);
    if (!loop_send(loop, wake, loop_message::Request{id, std::move(*read), LoopClock::now()}))
      return;
    if (end) return;
  }
}

}  // namespace

base::Status start_acceptor(ipc::Listener listener, LoopSender loop, ProgramSender wake) {
  try {
    logging::start_thread("acceptor", [listener = std::move(listener), loop = std::move(loop),
                                       wake = std::move(wake)]() mutable {
      accept_clients(std::move(listener), std::move(loop), std::move(wake));
    }).detach();
  } catch (const std::system_error& error) {
    return std::unexpected(base::os_error(error.code().value()));
  }
  return {};
}

void accept_clients(ipc::Listener listener, LoopSender loop, ProgramSender wake) {
  auto log = logging::logger(kLogTarget);
  for (;;) {
    auto accepted = ipc::accept(listener);
    if (!accepted) {
      if (accepted.error().kind == ipc::IpcErrorKind::WrongUser) {
        log->warn("refused a connection from another user");
        continue;
      }
      log->warn("accepting a client failed: {}", accepted.error().to_error().chain());
      std::this_thread::sleep_for(kAcceptRetryPause);
      continue;
    }
    const ClientId id = next_client_id.fetch_add(1);
    try {
      logging::start_thread(fmt::format("client-{}-receiver", id), [id,
                                                                    accepted = std::move(*accepted),
                                                                    loop, wake]() mutable {
        receive_client(id, std::move(accepted), std::move(loop), std::move(wake));
      }).detach();
    } catch (const std::system_error& error) {
      log->warn("starting a client thread failed: {}",
                base::os_error(error.code().value()).chain());
    }
  }
}

void receive_client(ClientId id, ipc::Accepted accepted, LoopSender loop, ProgramSender wake) {
  auto log = logging::logger(kLogTarget);
  ipc::Connection connection = std::move(accepted.connection);
  auto agreed = ipc::accept_hello(connection, kHelloName, kOfferedProtocol);
  if (!agreed) {
    log->warn("handshake with client {} failed: {}", id, agreed.error().to_error().chain());
    return;
  }
  log->debug("client {} is {}, protocol {}", id, agreed->peer_name, agreed->version);

  if (std::holds_alternative<ipc::PeerOutside>(accepted.peer) &&
      !config::outside_programs_allowed()) {
    serve_restricted(id, connection, agreed->version, accepted.peer, loop, wake);
    return;
  }

  const int socket = connection.reader.fd();
  if (!loop_send(
          loop, wake,
          loop_message::Connected{id, agreed->version, std::move(connection.writer), socket}))
    return;
  for (;;) {
    auto read = ipc::session::read_session_request(connection.reader);
    if (!read) {
      if (read.error().kind != ipc::FrameErrorKind::Closed)
        log->debug("client {}: {}", id, read.error().to_error().chain());
      (void)loop_send(loop, wake, loop_message::Disconnected{id});
      return;
    }
    if (!loop_send(loop, wake, loop_message::Request{id, std::move(*read), LoopClock::now()}))
      return;
  }
}

}  // namespace marlinth::session
