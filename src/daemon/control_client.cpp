#include "daemon/control_client.hpp"

#include <atomic>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "daemon/app_link.hpp"
#include "daemon/control_settings.hpp"
#include "daemon/requests.hpp"
#include "ipc/hello.hpp"
#include "ipc/protocol/replies.hpp"
#include "ipc/protocol/requests.hpp"
#include "logging/build_info.hpp"
#include "logging/log_setup.hpp"

namespace marlinth::daemon {
namespace {

std::atomic<uint64_t> next_connection_id{1};

std::optional<std::string> decide_refusal(const ipc::Peer& peer) {
  const auto* outside = std::get_if<ipc::PeerOutside>(&peer);
  if (outside == nullptr || outside_programs_allowed()) return std::nullopt;
  return ipc::outside_refusal_text(peer);
}

bool write_reply(ipc::Connection& connection, const ipc::CoordinatorReply& reply) {
  connection.writer.set_deadline(Clock::now() + kReplyWriteTimeout);
  auto written = ipc::send_reply(connection.writer, reply);
  connection.writer.set_deadline(std::nullopt);
  return written.has_value();
}

}  // namespace

void serve_control_client(CoordinatorRef coordinator, ipc::Peer peer, ipc::Connection connection) {
  auto log = logging::logger("marlinthd");
  auto agreed = ipc::accept_hello(
      connection, fmt::format("marlinthd {}", logging::kBuildInfo.version), ipc::PROTOCOL_NEWEST);
  if (!agreed) {
    log->warn("control handshake failed: {}", agreed.error().text());
    return;
  }
  const uint64_t connection_id = next_connection_id.fetch_add(1);
  const std::optional<std::string> refusal = decide_refusal(peer);

  for (;;) {
    auto request = ipc::read_request(connection.reader);
    if (!request) {
      if (request.error().kind != ipc::FrameErrorKind::Closed)
        log->debug("control client: {}", request.error().text());
      return;
    }
    note_activity(*coordinator);
    if (refusal && !std::holds_alternative<ipc::request::Stop>(*request)) {
      log->info("refused a request from a program outside Marlinth: {}",
                std::get<ipc::PeerOutside>(peer).name);
      if (!write_reply(connection, ipc::reply::Failed{*refusal})) return;
      continue;
    }
    if (std::holds_alternative<ipc::request::Stop>(*request)) stop_coordinator(connection);
    if (std::holds_alternative<ipc::request::LinkApp>(*request)) {
      if (link_app(*coordinator, connection, connection_id, agreed->version) == LinkOutcome::Served)
        return;
      if (!write_reply(connection, ipc::reply::AppAlreadyLinked{})) return;
      continue;
    }
    if (!write_reply(connection, carry_out(coordinator, std::move(*request)))) return;
  }
}

}  // namespace marlinth::daemon
