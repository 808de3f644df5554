/*
 * Accepts connections on the session's endpoint and turns what each client sends into messages for
 * the session's loop. `start_acceptor` runs the gate on a detached thread, and the gate's handlers
 * decide who is restricted, refuse surplus connections and hand each accepted one to a receiver
 * thread. After the hello, an ordinary client is split: its writer goes to the loop with
 * `Connected`, while its reader stays on the receiver thread, which queues requests until a read
 * fails or the loop takes no more. A restricted client keeps both halves on its receiver thread,
 * and the loop sees just its permitted requests.
 */
#include "session/client_connection.hpp"

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "config/load/kept_outside_programs.hpp"
#include "ipc/frame.hpp"
#include "ipc/hello.hpp"
#include "ipc/platform/peer.hpp"
#include "ipc/session/events.hpp"
#include "logging/log_setup.hpp"
#include "logging/reused_threads.hpp"
#include "logging/thread.hpp"
#include "session/client_queue.hpp"
#include "session/latency_events.hpp"
#include "session/log_targets.hpp"

namespace marlinth::session {

namespace {

namespace request = ipc::session::request;

// The first version that knows `SessionEvent::Restricted`.
constexpr uint16_t kRestrictedEventVersion = 23;

// Reaches a client in one of two ways: a restricted client gets it written by its own receiver
// thread, while for an ordinary client it travels as the reason in `Disconnected`, since the loop
// holds that client's writer.
constexpr std::string_view kBusyText =
    "this session is busy reading other large requests; try again once they have finished";

// The number the next accepted connection gets.
std::atomic<uint64_t> next_client_id{1};

// The message is queued before the wake, so a loop that wakes finds it there. False means the loop
// takes no more messages; callers then stop reading.
bool loop_send(LoopSender& loop, ProgramSender& wake, LoopMessage message) {
  if (!loop.send(std::move(message))) return false;
  wake_loop(wake);
  return true;
}

// What an outside program may ask for without permission: end the session,
// notify, or set the pane's status.
bool allowed_when_restricted(const ipc::session::SessionRequest& request) {
  // This is a list of what is permitted, so a new kind of request stays barred to restricted
  // clients until it is named here.
  return std::holds_alternative<request::End>(request) ||
         std::holds_alternative<request::Notify>(request) ||
         std::holds_alternative<request::SetStatus>(request);
}

// Tells a client why it goes no further, when its protocol knows how.
void tell_refusal(ipc::Connection& connection, uint16_t version, std::string text) {
  // A client that agreed on version 22 is closed without a word; one on 23 gets the event.
  if (version < kRestrictedEventVersion) return;
  // The deadline keeps a client that doesn't read from holding this thread. The result is dropped
  // because the refusal is a courtesy: the caller carries on the same way whether or not it
  // arrived.
  connection.writer.set_deadline(LoopClock::now() + kWriteDeadline);
  (void)ipc::session::write_session_event(connection.writer,
                                          ipc::session::event::Restricted{std::move(text)});
  connection.writer.set_deadline(std::nullopt);
}

// What is left of a request refused for the budget, read without being
// kept: its client writes a whole request before it reads, so it hears why
// only then. Under the deadline the request's reading had.
void discard_refused(ipc::Connection& connection, const ipc::FrameError& refused,
                     ipc::Deadline deadline) {
  connection.reader.set_deadline(deadline);
  (void)ipc::discard_rest_of_frame(connection.reader, refused);
  connection.reader.set_deadline(std::nullopt);
}

// Doesn't announce the client to the loop, so there is no `Connected` before its requests and no
// `Disconnected` after them. It hears of the restriction first, before any request is read, and
// may then send several permitted ones.
void serve_restricted(ClientId id, ipc::Connection& connection, uint16_t version,
                      const ipc::Restriction& restriction, LoopSender& loop, ProgramSender& wake) {
  auto log = logging::logger(kClientsLog);
  log->info(
      "client {} is a program outside Marlinth, which may only notify, set the status or end the "
      "session: {}",
      id, restriction.program);
  tell_refusal(connection, version, restriction.refusal);
  for (;;) {
    // Set anew for each request, and it covers both the wait and the reading: a request begun late
    // in the `kRestrictedIdle` span has just the rest of it to arrive. Kept in a variable so that
    // discarding a refused request gets no extra time.
    const ipc::Deadline deadline = LoopClock::now() + kRestrictedIdle;
    connection.reader.set_deadline(deadline);
    auto read = ipc::session::read_session_request(connection.reader);
    connection.reader.set_deadline(std::nullopt);
    if (!read) {
      if (read.error().timed_out()) {
        log->debug("client {} sent nothing for {}s; closing", id, kRestrictedIdle.count());
      } else if (read.error().over_memory_bound()) {
        log->warn("closing client {}: {}", id, read.error().text());
        if (read.error().kind == ipc::FrameErrorKind::OverBudget) {
          tell_refusal(connection, version, std::string(kBusyText));
          discard_refused(connection, read.error(), deadline);
        }
      }
      return;
    }
    if (!allowed_when_restricted(*read)) {
      log->debug("client {} asked what it may not; closing", id);
      return;
    }
    // Looked up before the request is moved into the message, after which `*read` no longer holds
    // it.
    const bool end = std::holds_alternative<request::End>(*read);
    if (!loop_send(loop, wake, loop_message::Request{id, std::move(*read), LoopClock::now()}))
      return;
    if (end) return;
  }
}

// One connection too many: its hello is answered, and a client that reads
// a first event learns why it goes no further.
void refuse_connection(ipc::Connection& connection, ipc::FullPlaces full,
                       const ipc::GateLimits& limits) {
  // Even a refusal needs the hello first: the agreed version decides whether the client can be
  // told.
  auto agreed = ipc::accept_hello(connection, kHelloName, kOfferedProtocol);
  if (!agreed) return;
  auto log = logging::logger(kClientsLog);
  if (full == ipc::FullPlaces::Restricted) {
    log->info("turned a program outside Marlinth away: {} such connections are open",
              limits.restricted);
    tell_refusal(connection, agreed->version,
                 fmt::format("this session is serving too many connections of programs "
                             "outside Marlinth's panes ({}); try again once some have closed",
                             limits.restricted));
  } else {
    log->info("turned a client away: {} connections are open", limits.connections);
    tell_refusal(connection, agreed->version,
                 fmt::format("this session is serving too many connections ({}); try again "
                             "once some have closed",
                             limits.connections));
  }
}

// Only an outside program is restricted, and only while outside programs
// are not let in: a peer's ancestors are walked only then, since whether it
// runs in a pane changes nothing otherwise. Kept loaded, the setting costs a
// stat per file, not a parse.
std::optional<ipc::Restriction> restriction_of(const ipc::NotOwnProgram& not_own) {
  // The checks run from cheap to costly, and an empty result means full access. A peer that turns
  // out not to be outside gets that too, whatever the setting says.
  const config::OutsidePrograms setting = config::kept_outside_programs();
  if (setting.allowed) return std::nullopt;
  const ipc::Peer peer = ipc::classify_not_own(not_own);
  const auto* outside = std::get_if<ipc::PeerOutside>(&peer);
  if (outside == nullptr) return std::nullopt;
  if (setting.unread)
    logging::logger(kClientsLog)->warn("the settings couldn't be read: {}", *setting.unread);
  return ipc::Restriction{outside->name, ipc::outside_refusal_text(peer, setting.unread)};
}

// The loop refused the connection because the session has ended: the
// client hears the end as the loop's clients did.
void tell_session_end(ClientId id, ipc::ConnectionWriter& writer, const SessionEnd& end) {
  // Without a recorded end there is nothing to report, and the connection closes silently. The
  // test is for presence, so an exit code of 0 is still sent.
  const auto code = end.get();
  if (!code) return;
  logging::logger(kClientsLog)->debug("client {} came after the end; telling it", id);
  writer.set_deadline(LoopClock::now() + kWriteDeadline);
  (void)ipc::session::write_session_event(writer, ipc::session::event::Exited{*code});
}

ipc::GateHandlers session_gate(const ipc::GateLimits& limits, LoopSender loop, ProgramSender wake,
                               SharedSessionEnd end) {
  auto serve = [loop = std::move(loop), wake = std::move(wake), end = std::move(end),
                threads = logging::ReusedThreads(kKeptReceivers, kReceiverIdle)](
                   ipc::Arrival arrival) mutable {
    // Numbers start at 1 and are not reused. A handshake that fails at the gate takes one as well,
    // so after client 1 and one such failure the next client is 3.
    const ClientId id{next_client_id.fetch_add(1)};
    // Failing to start a thread costs this one client; the exception stops here so that the gate
    // goes on accepting.
    try {
      threads.run(fmt::format("client-{}-receiver", id),
                  [id, arrival = std::move(arrival), loop, wake, end]() mutable {
                    // `receive_client` takes the session end by reference; the closure's own copy
                    // of `end` keeps it alive for the whole call.
                    receive_client(id, std::move(arrival), std::move(loop), std::move(wake), *end);
                  });
    } catch (const std::system_error& error) {
      logging::logger(kClientsLog)
          ->warn("starting a client thread failed: {}",
                 base::os_error(error.code().value()).chain());
    }
  };
  auto failed = [](const ipc::IpcError& error) {
    auto log = logging::logger(kClientsLog);
    if (error.kind == ipc::IpcErrorKind::WrongUser) {
      log->warn("refused a connection from another user");
    } else if (error.kind == ipc::IpcErrorKind::Frame) {
      log->warn("handshake with client {} failed: {}", next_client_id.fetch_add(1),
                error.to_error().chain());
    } else {
      log->warn("accepting a client failed: {}", error.to_error().chain());
    }
  };
  auto refuse = [limits](ipc::Connection& connection, ipc::FullPlaces full) {
    refuse_connection(connection, full, limits);
  };
  return {restriction_of, std::move(serve), std::move(failed), std::move(refuse)};
}

}  // namespace

// Success means that the thread started, not that clients are being accepted: an error that stops
// the gate later is only logged. The thread is detached, so everything it uses is moved into it.
base::Status start_acceptor(ipc::Listener listener, ipc::OpenConnections open, LoopSender loop,
                            ProgramSender wake, SharedSessionEnd end, ipc::GateStop stop) {
  try {
    logging::start_thread("acceptor", [listener = std::move(listener), open = std::move(open),
                                       loop = std::move(loop), wake = std::move(wake),
                                       end = std::move(end), stop = std::move(stop)]() mutable {
      const auto limits = ipc::gate_limits(kMaxConnections, kReservedConnections);
      auto handlers = session_gate(limits, std::move(loop), std::move(wake), std::move(end));
      const auto error = ipc::run_gate(std::move(listener), limits, std::move(open),
                                       std::move(handlers), std::move(stop));
      if (error)
        logging::logger(kClientsLog)
            ->error("accepting clients stopped: {}", error->to_error().chain());
    }).detach();
  } catch (const std::system_error& error) {
    return std::unexpected(base::os_error(error.code().value()));
  }
  return {};
}

void receive_client(ClientId id, ipc::Arrival arrival, LoopSender loop, ProgramSender wake,
                    const SessionEnd& end) {
  auto log = logging::logger(kClientsLog);
  ipc::Connection connection = std::move(arrival.connection);
  auto agreed = ipc::accept_hello(connection, kHelloName, kOfferedProtocol);
  if (!agreed) {
    log->warn("handshake with client {} failed: {}", id, agreed.error().to_error().chain());
    return;
  }
  log->debug("client {} is {}, protocol {}", id, agreed->peer_name, agreed->version);
  if (arrival.restriction) {
    serve_restricted(id, connection, agreed->version, *arrival.restriction, loop, wake);
    return;
  }

  // Comes after the restricted branch, so restricted clients keep the reader's ordinary frame
  // limit.
  connection.reader.allow_large_frames();
  const int socket = connection.reader.fd();
  // Sent directly rather than through `loop_send`, because a refused message comes back in the
  // error, and with it the writer needed to tell the client that the session ended. The wake
  // therefore follows separately.
  auto sent =
      loop.send(loop_message::Connected{id, agreed->version, std::move(connection.writer), socket});
  if (!sent) {
    tell_session_end(id, std::get<loop_message::Connected>(sent.error().value).writer, end);
    return;
  }
  wake_loop(wake);
  for (;;) {
    auto read = ipc::session::read_session_request(connection.reader);
    if (!read) {
      const bool over_budget = read.error().kind == ipc::FrameErrorKind::OverBudget;
      if (read.error().over_memory_bound())
        log->warn("closing client {}: {}", id, read.error().text());
      else if (read.error().kind != ipc::FrameErrorKind::Closed)
        log->debug("client {}: {}", id, read.error().to_error().chain());
      (void)loop_send(loop, wake,
                      loop_message::Disconnected{
                          id, over_budget ? std::optional<std::string>(kBusyText) : std::nullopt});
      // Done after `Disconnected` is queued, so the loop can already be closing its side
      // meanwhile. No deadline applies here, as ordinary requests are read without one.
      if (over_budget) discard_refused(connection, read.error(), std::nullopt);
      return;
    }
    // Recorded before the request is queued, so time spent waiting for the loop falls after this
    // event.
    if (std::holds_alternative<ipc::session::request::Key>(*read))
      record_latency_event(latency_event::kKeyRead, next_key_read());
    if (!loop_send(loop, wake, loop_message::Request{id, std::move(*read), LoopClock::now()}))
      return;
  }
}

}  // namespace marlinth::session
