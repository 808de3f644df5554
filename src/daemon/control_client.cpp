#include "daemon/control_client.hpp"

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "daemon/app_link.hpp"
#include "daemon/control_settings.hpp"
#include "daemon/requests.hpp"
#include "ipc/frame.hpp"
#include "ipc/hello.hpp"
#include "ipc/platform/peer.hpp"
#include "ipc/protocol/replies.hpp"
#include "ipc/protocol/requests.hpp"
#include "logging/build_info.hpp"
#include "logging/log_setup.hpp"
#include "logging/reused_threads.hpp"

namespace marlinth::daemon {
namespace {

std::atomic<uint64_t> next_connection_id{1};

// How long, and how much, a refused client's request is read and dropped.
constexpr std::chrono::seconds kRefusalDrain{1};
constexpr size_t kRefusalDrainBytes = 1024 * 1024;

constexpr std::string_view kBusyText =
    "Marlinth is busy reading other large requests; try again once they have finished";

// Only an outside program is restricted, and only while outside programs
// are not let in: a peer's ancestors are walked only then, since whether it
// runs in a pane changes nothing otherwise.
std::optional<ipc::Restriction> restriction_of(const ipc::NotOwnProgram& not_own) {
  const config::OutsidePrograms setting = read_outside_programs();
  if (setting.allowed) return std::nullopt;
  const ipc::Peer peer = ipc::classify_not_own(not_own);
  const auto* outside = std::get_if<ipc::PeerOutside>(&peer);
  if (outside == nullptr) return std::nullopt;
  if (setting.unread) {
    logging::logger("marlinthd")->warn("the settings couldn't be read: {}", *setting.unread);
  }
  return ipc::Restriction{outside->name, ipc::outside_refusal_text(peer, setting.unread)};
}

bool write_reply(ipc::Connection& connection, const ipc::CoordinatorReply& reply) {
  connection.writer.set_deadline(Clock::now() + kReplyWriteTimeout);
  auto written = ipc::send_reply(connection.writer, reply);
  connection.writer.set_deadline(std::nullopt);
  return written.has_value();
}

enum class PeerKind { OwnProgram, Restricted, Other };

// How long a connection may wait for its next request: for ever for the
// system's own programs, kRestrictedIdle for a restricted one, else
// kIdleBetweenRequests.
std::optional<std::chrono::seconds> idle_limit(PeerKind kind) {
  switch (kind) {
    case PeerKind::OwnProgram:
      return std::nullopt;
    case PeerKind::Restricted:
      return kRestrictedIdle;
    case PeerKind::Other:
      return kIdleBetweenRequests;
  }
  return kRestrictedIdle;
}

ipc::Deadline next_request_deadline(PeerKind kind) {
  const auto limit = idle_limit(kind);
  if (!limit) return std::nullopt;
  return Clock::now() + *limit;
}

std::string too_many_text(ipc::FullPlaces full, const ipc::GateLimits& limits) {
  if (full == ipc::FullPlaces::Restricted) {
    return fmt::format(
        "Marlinth is serving too many connections of programs outside its panes ({}); try again "
        "once some have closed",
        limits.restricted);
  }
  return fmt::format(
      "Marlinth is serving too many connections ({}); try again once some have closed",
      limits.connections);
}

// One connection too many: after the hello, a Failed reply says why, in
// place of the reply to the request the client sends next.
void refuse_connection(ipc::Connection& connection, ipc::FullPlaces full,
                       const ipc::GateLimits& limits) {
  auto log = logging::logger("marlinthd");
  auto agreed = ipc::accept_hello(
      connection, fmt::format("marlinthd {}", logging::kBuildInfo.version), ipc::PROTOCOL_NEWEST);
  if (!agreed) return;
  if (full == ipc::FullPlaces::Restricted)
    log->info("turned a program outside Marlinth away: {} such connections are open",
              limits.restricted);
  else
    log->info("turned a client away: {} connections are open", limits.connections);
  if (!write_reply(connection, ipc::reply::Failed{too_many_text(full, limits)})) return;
  // Reading what the client sent before closing lets it read the reply: a
  // socket closed with unread bytes would end its reads with an error.
  connection.reader.set_deadline(Clock::now() + kRefusalDrain);
  uint8_t sink[4096];
  for (size_t drained = 0; drained < kRefusalDrainBytes;) {
    auto got = connection.reader.read_some(sink);
    if (!got || *got == 0) return;
    drained += *got;
  }
}

using ReadRequest = std::expected<ipc::CoordinatorRequest, ipc::FrameError>;

ReadRequest read_next_request(ipc::Connection& connection, ipc::Deadline deadline) {
  connection.reader.set_deadline(deadline);
  ReadRequest request = ipc::read_request(connection.reader);
  connection.reader.set_deadline(std::nullopt);
  return request;
}

// A request larger than the budget for requests on their way has room for:
// the client is told so, and the rest of its request is read without being
// kept, under the deadline its reading had, so that the client, which reads
// its reply once it has written the request, gets to read it.
void refuse_over_budget(ipc::Connection& connection, const ipc::FrameError& refused,
                        ipc::Deadline deadline) {
  if (!write_reply(connection, ipc::reply::Failed{std::string(kBusyText)})) return;
  connection.reader.set_deadline(deadline);
  (void)ipc::discard_rest_of_frame(connection.reader, refused);
  connection.reader.set_deadline(std::nullopt);
}

// An ask that only reads the application's state, which may reach the
// application before the asks ahead of it are answered.
const ipc::request::AskApp* reading_ask(const ReadRequest& request) {
  const auto* ask = request ? std::get_if<ipc::request::AskApp>(&*request) : nullptr;
  return ask != nullptr && only_reads(ask->command) ? ask : nullptr;
}

// A client's reading asks that are already here go to the application
// together before the first answer is waited for, so a command asking two
// things (list) waits for the application once; the replies still go in the
// order asked. A request read past them that is not one is left in `held`
// for the caller. False when a reply could not be written.
bool answer_asks(Coordinator& coordinator, ipc::Connection& connection,
                 const ipc::request::AskApp& first, std::optional<ReadRequest>& held) {
  std::vector<std::variant<SentAsk, ipc::CoordinatorReply>> asks;
  asks.push_back(send_ask(coordinator, first));
  while (connection.reader.holds_whole_frame()) {
    ReadRequest next = ipc::read_request(connection.reader);
    const auto* ask = reading_ask(next);
    if (ask == nullptr) {
      held = std::move(next);
      break;
    }
    note_activity(coordinator);
    asks.push_back(send_ask(coordinator, *ask));
  }
  bool written = true;
  for (auto& ask : asks) {
    auto* sent = std::get_if<SentAsk>(&ask);
    if (!written) {
      if (sent != nullptr) forget_ask(coordinator, *sent);
      continue;
    }
    written =
        write_reply(connection, sent != nullptr ? await_answer(coordinator, std::move(*sent))
                                                : std::get<ipc::CoordinatorReply>(std::move(ask)));
  }
  return written;
}

}  // namespace

void serve_control_client(CoordinatorRef coordinator, ipc::Arrival arrival) {
  auto log = logging::logger("marlinthd");
  ipc::Connection& connection = arrival.connection;
  auto agreed = ipc::accept_hello(
      connection, fmt::format("marlinthd {}", logging::kBuildInfo.version), ipc::PROTOCOL_NEWEST);
  if (!agreed) {
    log->warn("control handshake failed: {}", agreed.error().text());
    return;
  }
  const std::optional<ipc::Restriction>& restriction = arrival.restriction;
  const PeerKind kind = arrival.own_program ? PeerKind::OwnProgram
                        : restriction       ? PeerKind::Restricted
                                            : PeerKind::Other;
  const uint64_t connection_id = next_connection_id.fetch_add(1);
  if (!restriction) connection.reader.allow_large_frames();

  std::optional<ReadRequest> held;
  for (;;) {
    const ipc::Deadline deadline = next_request_deadline(kind);
    ReadRequest request =
        held ? *std::exchange(held, std::nullopt) : read_next_request(connection, deadline);
    if (!request) {
      if (request.error().timed_out()) {
        log->debug("control client: nothing asked for {}s; closing",
                   idle_limit(kind).value_or(std::chrono::seconds(0)).count());
      } else if (request.error().over_memory_bound()) {
        log->warn("closing a control client: {}", request.error().text());
        if (request.error().kind == ipc::FrameErrorKind::OverBudget)
          refuse_over_budget(connection, request.error(), deadline);
      } else if (request.error().kind != ipc::FrameErrorKind::Closed) {
        log->debug("control client: {}", request.error().text());
      }
      return;
    }
    note_activity(*coordinator);
    if (restriction && !std::holds_alternative<ipc::request::Stop>(*request)) {
      log->info("refused a request from a program outside Marlinth: {}", restriction->program);
      if (!write_reply(connection, ipc::reply::Failed{restriction->refusal})) return;
      continue;
    }
    if (std::holds_alternative<ipc::request::Stop>(*request))
      stop_coordinator(*coordinator, connection);
    if (std::holds_alternative<ipc::request::LinkApp>(*request)) {
      if (link_app(*coordinator, connection, connection_id, agreed->version) == LinkOutcome::Served)
        return;
      if (!write_reply(connection, ipc::reply::AppAlreadyLinked{})) return;
      continue;
    }
    if (const auto* ask = reading_ask(request)) {
      if (!answer_asks(*coordinator, connection, *ask, held)) return;
      continue;
    }
    if (!write_reply(connection, carry_out(coordinator, std::move(*request), connection))) return;
  }
}

ipc::GateHandlers control_gate(CoordinatorRef coordinator, const ipc::GateLimits& limits) {
  auto serve = [coordinator,
                threads = logging::ReusedThreads(kKeptClientThreads, kClientThreadIdle)](
                   ipc::Arrival arrival) mutable {
    note_activity(*coordinator);
    try {
      threads.run("control-client", [coordinator, arrival = std::move(arrival)]() mutable {
        serve_control_client(coordinator, std::move(arrival));
      });
    } catch (const std::system_error& failure) {
      logging::logger("marlinthd")
          ->warn("starting a client thread failed: {}",
                 base::os_error(failure.code().value()).text());
    }
  };
  auto failed = [coordinator](const ipc::IpcError& error) {
    auto log = logging::logger("marlinthd");
    if (error.kind == ipc::IpcErrorKind::WrongUser) {
      log->warn("refused a connection from another user");
    } else if (error.kind == ipc::IpcErrorKind::Frame) {
      // Accepted, but closed or silent before its hello.
      note_activity(*coordinator);
      log->warn("control handshake failed: {}", error.text());
    } else {
      log->warn("accepting a client failed: {}", error.text());
    }
  };
  auto refuse = [limits](ipc::Connection& connection, ipc::FullPlaces full) {
    refuse_connection(connection, full, limits);
  };
  return {restriction_of, std::move(serve), std::move(failed), std::move(refuse)};
}

}  // namespace marlinth::daemon
