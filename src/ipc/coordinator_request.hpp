#pragma once
// AskApp exchanges with the coordinator, which hands an application command
// to the graphical application and brings back its answer. The client's
// commands and the MCP server's pane tools both go this way.
//
// `coordinator_request` opens its own connection, says hello as kClientName,
// sends the request, reads one reply and closes the connection.
// `CoordinatorExchanges` keeps one connection for several requests asked one
// after another (the coordinator serves a connection's requests in order),
// for a command that needs more than one answer. Either way nothing is sent
// to a coordinator whose agreed version is too old for the command, and
// nothing here starts a coordinator. Every wait on the peer has a deadline
// (connect and hello keep the transport's own; each reply gets
// kReplyPatience), so a hung coordinator cannot hang the caller.
//
// A failure keeps its kind, so a caller can show the coordinator's own text
// its own way (escaped in a terminal, redacted for an agent) and tell a peer
// that did not answer in time from one that refused.

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "ipc/ipc_error.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/session_id.hpp"

namespace marlinth::ipc {

class AppAnswer;
class AppCommand;

// The name the client gives in every hello.
inline constexpr std::string_view kClientName = "marlinth-cli";
// How long a reply may take. The coordinator itself gives the application 15
// seconds and a session start 10; this only keeps a caller from waiting
// forever on a peer that hangs.
inline constexpr std::chrono::seconds kReplyPatience{120};
// How the no-answer error names the coordinator.
inline constexpr std::string_view kCoordinatorText = "Marlinth's coordinator";

enum class RequestErrorKind {
  NotRunning,     // nothing listens on the coordinator's endpoint
  Refused,        // the peer is of another user: "{}" is the transport's reason
  HelloFailed,    // the hello failed otherwise: "{}" names the peer, then the reason
  NoAnswer,       // a wait passed its deadline: "{}" names the peer
  TooOld,         // the agreed version is below the command's minimum
  Failed,         // the coordinator's own text (CoordinatorReply::Failed)
  AnsweredOther,  // a reply of another kind than Answered or Failed
  Transport,      // runtime directory, endpoint, frames: the cause says which
};
std::string_view describe(RequestErrorKind kind);

struct CoordinatorError {
  RequestErrorKind kind = RequestErrorKind::NotRunning;
  // Failed: the coordinator's text as it came, unescaped.
  std::string peer_text;
  // Refused, HelloFailed: the whole message; Transport: the failure
  // underneath, with its causes.
  std::optional<base::Error> cause;

  // The error as users see it: the kind's text, the peer's text for Failed,
  // the transport's own error for Transport.
  base::Error to_error() const;
};

// One connection to the coordinator for several exchanges, saying hello
// before the first. A request the agreed version is too old for fails as
// TooOld without being sent, and one the coordinator answers with Failed
// leaves the connection usable; after any other failure the connection is
// given up, and every later request fails the same way.
class CoordinatorExchanges {
 public:
  // Connects; nothing is sent until the first `ask`.
  [[nodiscard]] static std::expected<CoordinatorExchanges, CoordinatorError> open();

  using Answer = std::expected<AppAnswer, CoordinatorError>;

  [[nodiscard]] Answer ask(const AppCommand& command);
  // Sends all the commands before reading the first answer, and gives the
  // answers in the same order: the coordinator serves a connection's requests
  // in order, so the only change is the round trips saved between them.
  [[nodiscard]] std::vector<Answer> ask_all(std::span<const AppCommand> commands);

 private:
  explicit CoordinatorExchanges(Connection connection) : connection_(std::move(connection)) {}
  [[nodiscard]] std::expected<void, CoordinatorError> say_hello();
  [[nodiscard]] Answer read_answer();

  Connection connection_;
  // The agreed version, once the hello's reply has been read.
  std::optional<uint16_t> version_;
  std::optional<CoordinatorError> broken_;
};

// One exchange on a connection of its own.
[[nodiscard]] std::expected<AppAnswer, CoordinatorError> coordinator_request(
    const AppCommand& command);

// "{who} didn't answer in time; it may be stopped or too busy": a peer that
// is there but stopped or hung has refused nothing.
base::Error no_answer_error(std::string_view who);
// The refusal of a peer of another user, naming the transport's reason.
base::Error refused_error(const IpcError& cause);
// A failed hello: the no-answer error when it timed out, the refusal for a
// peer of another user, else "{who} didn't take the connection ({cause})":
// a connection closed before the answer, or versions that do not meet, is
// no refusal of the user.
base::Error hello_error(const IpcError& cause, std::string_view who);

// MARLINTH_SESSION when it holds a pane ID (read as is, not trimmed);
// unset, not UTF-8 or anything else is no pane.
std::optional<SessionId> pane_from_env();

}  // namespace marlinth::ipc
