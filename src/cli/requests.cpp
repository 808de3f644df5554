/*
 * Turns outcomes of the IPC layer into results a command can return: a value, or a base::Error
 * worded for the user. Coordinator answers pass through as_user_result, which escapes text the
 * peer wrote and converts the other errors. Session connections are built in steps (instance,
 * endpoint, connect, hello, first event), and a failing step ends the call with its own error. The
 * remaining functions pick the pane a command means and handle answers of an unexpected kind.
 */
#include "cli/requests.hpp"

#include <fmt/format.h>

#include "cli/cli_error.hpp"
#include "cli/command_table.hpp"
#include "cli/output.hpp"
#include "ipc/hello.hpp"
#include "ipc/platform/endpoint.hpp"
#include "ipc/platform/runtime_dir.hpp"
#include "ipc/protocol/app_messages.hpp"
#include "ipc/session/events.hpp"

namespace marlinth::cli {
namespace {

// Text that came from a peer, as the user will see it.
base::Error peer_text_error(const std::string& text) {
  return base::Error(escape_controls(text));
}

[[nodiscard]] base::Result<ipc::Endpoint> endpoint_or_error(
    std::expected<ipc::Endpoint, ipc::IpcError> endpoint) {
  if (!endpoint) return std::unexpected(endpoint.error().to_error());
  return std::move(*endpoint);
}

// An answer, or its failure as users see it.
base::Result<ipc::AppAnswer> as_user_result(ipc::CoordinatorExchanges::Answer answer) {
  if (answer) return std::move(*answer);
  // Only a Failed error is reported by its peer_text, so only this branch needs the escaping; the
  // other kinds are worded by to_error().
  if (answer.error().kind == ipc::RequestErrorKind::Failed) {
    return std::unexpected(peer_text_error(answer.error().peer_text));
  }
  return std::unexpected(answer.error().to_error());
}

}  // namespace

std::string pane_session_text(ipc::SessionId pane) {
  return fmt::format("the session of pane {}", ipc::format_session_id(pane));
}

base::Result<ipc::AppAnswer> coordinator_request(const ipc::AppCommand& command) {
  auto exchanges = open_coordinator();
  if (!exchanges) return std::unexpected(std::move(exchanges.error()));
  return coordinator_request(*exchanges, command);
}

base::Result<ipc::CoordinatorExchanges> open_coordinator() {
  auto exchanges = ipc::CoordinatorExchanges::open();
  if (!exchanges) return std::unexpected(exchanges.error().to_error());
  return std::move(*exchanges);
}

base::Result<ipc::AppAnswer> coordinator_request(ipc::CoordinatorExchanges& exchanges,
                                                 const ipc::AppCommand& command) {
  return as_user_result(exchanges.ask(command));
}

std::vector<base::Result<ipc::AppAnswer>> coordinator_requests(
    ipc::CoordinatorExchanges& exchanges, std::span<const ipc::AppCommand> commands) {
  std::vector<base::Result<ipc::AppAnswer>> results;
  // Each answer is converted on its own, so a failed one takes its place in the results and the
  // answers after it are kept.
  for (auto& answer : exchanges.ask_all(commands))
    results.push_back(as_user_result(std::move(answer)));
  return results;
}

base::Result<ipc::Connection> session_request(ipc::SessionId pane, uint16_t min_version,
                                              MayBeRestricted may_be_restricted) {
  auto instance = ipc::read_instance();
  if (!instance) return std::unexpected(instance.error().to_error());
  auto endpoint = endpoint_or_error(ipc::session_endpoint(*instance, pane));
  if (!endpoint) return std::unexpected(std::move(endpoint.error()));
  auto connection = ipc::connect(*endpoint);
  if (!connection) {
    // A timeout is reported as a session that does not answer; every other connect failure is
    // reported as a pane that does not exist.
    if (connection.error().timed_out())
      return std::unexpected(ipc::no_answer_error(pane_session_text(pane)));
    return std::unexpected(cli_error(CliError::NoSuchPane, ipc::format_session_id(pane)));
  }
  auto version = ipc::hello(*connection, ipc::kClientName);
  if (!version) return std::unexpected(ipc::hello_error(version.error(), pane_session_text(pane)));
  // Checked before the first event is read, so a host too old for the request is refused without
  // that wait.
  if (*version < min_version) return std::unexpected(cli_error(CliError::SessionTooOld));
  // With an agreed version of 22 no first event is due, and reading for one would only run into
  // the deadline; with 23 it has to be taken off the stream here.
  if (*version >= kSessionFirstEventVersion) {
    connection->reader.set_deadline(ipc::Clock::now() + ipc::kReplyPatience);
    auto first = ipc::session::read_session_event(connection->reader);
    // Cleared before the result is looked at, so the connection handed to the caller does not keep
    // a deadline meant for this one read.
    connection->reader.set_deadline(std::nullopt);
    if (!first) {
      if (first.error().timed_out())
        return std::unexpected(ipc::no_answer_error(pane_session_text(pane)));
      return std::unexpected(first.error().to_error());
    }
    // Any other event is read and dropped. Restricted ends the call only when the caller passed
    // MayBeRestricted::No; its text comes from the host, hence the escaping.
    const auto* restricted = std::get_if<ipc::session::event::Restricted>(&*first);
    if (restricted != nullptr && may_be_restricted == MayBeRestricted::No) {
      return std::unexpected(peer_text_error(restricted->text));
    }
  }
  return std::move(*connection);
}

base::Result<ipc::SessionId> parse_pane_option(const std::string& text) {
  if (auto id = ipc::parse_session_id(text)) return *id;
  return std::unexpected(cli_error(CliError::NotAPaneId, text));
}

base::Result<ipc::SessionId> resolve_pane(const std::optional<std::string>& pane) {
  // A pane given as text decides alone: if it does not parse, that is the error, and the
  // environment is not tried instead.
  if (pane) return parse_pane_option(*pane);
  if (auto here = ipc::pane_from_env()) return *here;
  return std::unexpected(cli_error(CliError::NotInAPane));
}

base::Error unexpected_answer(const ipc::AppAnswer& answer) {
  if (const auto* failed = std::get_if<ipc::app_answer::Failed>(&answer)) {
    return peer_text_error(failed->message);
  }
  return cli_error(CliError::AnsweredOther);
}

base::Result<int> print_opened_pane(const ipc::AppAnswer& answer) {
  const auto* opened = std::get_if<ipc::app_answer::PaneOpened>(&answer);
  if (opened == nullptr) return std::unexpected(unexpected_answer(answer));
  return print_text(ipc::format_session_id(opened->pane) + "\n");
}

}  // namespace marlinth::cli
