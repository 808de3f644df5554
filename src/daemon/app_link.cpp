/*
 * Carries asks, program launches and session notices to the linked application and brings answers
 * back to waiting callers. link_app stores a connection's writer in the coordinator's app_link and
 * keeps its calling thread on the reader until that fails. An ask takes an id and leaves a channel
 * sender in pending; app_answered finds the sender by that id and wakes the caller in
 * await_answer. app_link and pending have separate locks, which this code never holds together.
 */
#include "daemon/app_link.hpp"

#include "base/channel.hpp"
#include "daemon/daemon_error.hpp"
#include "logging/log_setup.hpp"

namespace marlinth::daemon {
namespace {

ipc::reply::Failed failed(DaemonError kind) {
  return ipc::reply::Failed{std::string(describe(kind))};
}

// What a command the application didn't answer in time says. One that
// changes something may still take effect: the link has no way to take a
// command back, so saying it failed would make a caller that tries again
// open a second tab.
DaemonError no_answer(const ipc::AppCommand& command) {
  namespace cmd = ipc::app_command;
  if (std::holds_alternative<cmd::NewTab>(command) ||
      std::holds_alternative<cmd::NewTabWithShell>(command))
    return DaemonError::AppNoAnswerTab;
  if (std::holds_alternative<cmd::SplitPane>(command) ||
      std::holds_alternative<cmd::SplitPaneWithShell>(command))
    return DaemonError::AppNoAnswerPane;
  if (std::holds_alternative<cmd::Focus>(command)) return DaemonError::AppNoAnswerFocus;
  if (std::holds_alternative<cmd::RunCommand>(command)) return DaemonError::AppNoAnswerRun;
  return DaemonError::AppNoAnswer;
}

}  // namespace

bool only_reads(const ipc::AppCommand& command) {
  namespace cmd = ipc::app_command;
  return std::holds_alternative<cmd::ListPanes>(command) ||
         std::holds_alternative<cmd::ListAgents>(command) ||
         std::holds_alternative<cmd::ListAgentStates>(command) ||
         std::holds_alternative<cmd::ListCommands>(command) ||
         std::holds_alternative<cmd::ReadOutput>(command) ||
         std::holds_alternative<cmd::RunState>(command);
}

namespace {

bool write_to_app(AppLink& link, const ipc::AppMessage& message) {
  // Callers hold app_link, since the writer is shared. The deadline is a point in time, so each
  // write sets its own: one left over from an earlier write would already have passed.
  link.writer.set_deadline(Clock::now() + kAppWriteTimeout);
  auto written = ipc::send_app_message(link.writer, message);
  link.writer.set_deadline(std::nullopt);
  return written.has_value();
}

// Reads the link until it fails; what the application writes there is dropped.
void serve_app_link(Coordinator& coordinator, ipc::ConnectionReader& reader, uint64_t link_id) {
  while (ipc::read_request(reader)) {
  }
  // The link may have changed while this thread was reading: open_in_app can reset it after a
  // failed write, and another connection can then take its place. Comparing ids keeps the old
  // reader from dropping the new link.
  auto link = coordinator.app_link.lock();
  if (*link && (*link)->link_id == link_id) {
    link->reset();
    logging::logger("marlinthd")->info("the GUI disconnected");
  }
}

}  // namespace

LinkOutcome link_app(Coordinator& coordinator, ipc::Connection& connection, uint64_t connection_id,
                     uint16_t protocol) {
  {
    auto link = coordinator.app_link.lock();
    if (link->has_value()) {
      link.unlock();
      return LinkOutcome::NotLinked;
    }
    // AppLinked is written while app_link is still locked and empty, so no ask can reach the
    // connection ahead of it. The deadline is cleared before the writer moves into the link; only
    // the reader stays with the connection.
    connection.writer.set_deadline(Clock::now() + kAppWriteTimeout);
    if (!ipc::send_reply(connection.writer, ipc::reply::AppLinked{})) return LinkOutcome::Served;
    connection.writer.set_deadline(std::nullopt);
    link->emplace(AppLink{std::move(connection.writer), connection_id, protocol});
  }
  logging::logger("marlinthd")->info("the GUI connected");
  serve_app_link(coordinator, connection.reader, connection_id);
  return LinkOutcome::Served;
}

std::variant<SentAsk, ipc::CoordinatorReply> send_ask(Coordinator& coordinator,
                                                      const ipc::request::AskApp& request) {
  const uint64_t id = coordinator.next_request_id.fetch_add(1);
  auto [tx, rx] = base::bounded_channel<ipc::AppAnswer>(1);
  // Registered before the write, because the answer arrives on another connection and could come
  // before this function returns; app_answered would then find no entry and drop it. Room for one
  // answer is enough, as the first one removes the entry.
  coordinator.pending.lock()->insert_or_assign(id, std::move(tx));

  std::optional<ipc::CoordinatorReply> outcome;
  {
    auto link = coordinator.app_link.lock();
    if (!link->has_value()) {
      outcome = failed(DaemonError::AppNotOpen);
    } else if ((*link)->protocol < ipc::kAskMinVersion) {
      outcome = failed(DaemonError::AppTooOld);
    } else if (!write_to_app(**link, ipc::app_message::Ask{id, request.command})) {
      // The link stays: its reader notices a dead application by itself.
      outcome = failed(DaemonError::AppNotOpen);
    }
  }
  if (outcome) {
    coordinator.pending.lock()->erase(id);
    return *std::move(outcome);
  }
  return SentAsk{id, std::move(rx), no_answer(request.command), Clock::now() + kAppAnswerTimeout};
}

ipc::CoordinatorReply await_answer(Coordinator& coordinator, SentAsk ask) {
  // An answer in time has already removed the entry, so the erase matters after a timeout: a later
  // answer then finds nothing and is dropped.
  auto answer = ask.answer.receive_until(ask.deadline);
  coordinator.pending.lock()->erase(ask.id);
  if (!answer) return failed(ask.unanswered);
  return ipc::reply::Answered{std::move(*answer)};
}

void forget_ask(Coordinator& coordinator, const SentAsk& ask) {
  coordinator.pending.lock()->erase(ask.id);
}

ipc::CoordinatorReply ask_app(Coordinator& coordinator, const ipc::request::AskApp& request) {
  auto sent = send_ask(coordinator, request);
  if (auto* reply = std::get_if<ipc::CoordinatorReply>(&sent)) return std::move(*reply);
  return await_answer(coordinator, std::get<SentAsk>(std::move(sent)));
}

ipc::CoordinatorReply app_answered(Coordinator& coordinator, ipc::request::AppAnswered answered) {
  std::optional<base::Sender<ipc::AppAnswer>> waiting;
  {
    // The sender is taken out under the lock but used after it. An unknown id, or a second answer
    // to the same ask, finds nothing and still gets Done.
    auto pending = coordinator.pending.lock();
    if (auto found = pending->find(answered.ask_id); found != pending->end()) {
      waiting.emplace(std::move(found->second));
      pending->erase(found);
    }
  }
  if (waiting) (void)waiting->try_send(std::move(answered.answer));
  return ipc::reply::Done{};
}

ipc::CoordinatorReply open_in_app(Coordinator& coordinator,
                                  const ipc::request::OpenInApp& request) {
  auto link = coordinator.app_link.lock();
  if (!link->has_value()) return failed(DaemonError::AppNotOpen);
  if (!write_to_app(**link, ipc::app_message::OpenProgram{request.launch})) {
    link->reset();
    return failed(DaemonError::AppNotOpen);
  }
  return ipc::reply::Done{};
}

void report_session_from(Coordinator& coordinator, const ipc::SessionInfo& session,
                         const std::string& from) {
  auto link = coordinator.app_link.lock();
  // With no link, or an application whose protocol is too old, the notice is dropped silently, as
  // the caller gets no result.
  if (!link->has_value() || (*link)->protocol < ipc::kSessionFromMinVersion) return;
  if (!write_to_app(**link, ipc::app_message::SessionFrom{session, from})) link->reset();
}

}  // namespace marlinth::daemon
