#pragma once
// The link to the graphical application. One connection becomes the link
// with LinkApp; from then on the coordinator only writes AppMessage frames on
// it and reads (and drops) whatever the application sends there. Clients'
// AskApp commands are written as Ask with a fresh id and wait up to
// kAppAnswerTimeout, without any lock, for the AppAnswered that the
// application sends on another connection.
//
// Every write to the application happens with `app_link` locked and under
// kAppWriteTimeout, so an application that stops reading costs one failed
// write, never a coordinator stuck behind the lock.

#include <chrono>
#include <cstdint>
#include <variant>

#include "base/channel.hpp"
#include "daemon/coordinator.hpp"
#include "daemon/daemon_error.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/protocol/replies.hpp"
#include "ipc/protocol/requests.hpp"

namespace marlinth::daemon {

inline constexpr std::chrono::seconds kAppAnswerTimeout{15};
inline constexpr std::chrono::seconds kAppWriteTimeout{5};

// The connection stays a control connection (the link exists already, or
// answering failed), or it became the link and was served until it ended.
enum class LinkOutcome { NotLinked, Served };

// Answers LinkApp on `connection`. When it becomes the link, runs the link's
// reader until the application goes, and the connection is used up.
LinkOutcome link_app(Coordinator& coordinator, ipc::Connection& connection, uint64_t connection_id,
                     uint16_t protocol);

ipc::CoordinatorReply ask_app(Coordinator& coordinator, const ipc::request::AskApp& request);

// Whether `command` only reads the application's state (lists, output, a
// command's state), so that its place among other asks changes nothing.
bool only_reads(const ipc::AppCommand& command);

// ask_app in two halves, so that several asks of one client are all with the
// application before the first answer is waited for: the ask written, its
// answer still to come (each within kAppAnswerTimeout of its writing).
struct SentAsk {
  uint64_t id = 0;
  base::Receiver<ipc::AppAnswer> answer;
  DaemonError unanswered;  // what a missing answer says
  Clock::time_point deadline;
};
// The reply at once when the ask could not be written.
std::variant<SentAsk, ipc::CoordinatorReply> send_ask(Coordinator& coordinator,
                                                      const ipc::request::AskApp& request);
ipc::CoordinatorReply await_answer(Coordinator& coordinator, SentAsk ask);
// Gives up waiting for an ask's answer (its client went).
void forget_ask(Coordinator& coordinator, const SentAsk& ask);
ipc::CoordinatorReply app_answered(Coordinator& coordinator, ipc::request::AppAnswered answered);
ipc::CoordinatorReply open_in_app(Coordinator& coordinator, const ipc::request::OpenInApp& request);

// Tells a linked application (version 32 on) about a session started from
// another computer. Its failure drops the link and nothing else.
void report_session_from(Coordinator& coordinator, const ipc::SessionInfo& session,
                         const std::string& from);

}  // namespace marlinth::daemon
