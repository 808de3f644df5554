#pragma once
// The client's two roads into the running system. `coordinator_request` is
// the shared AskApp exchange of ipc/coordinator_request.hpp with the
// coordinator's own text made safe for a terminal; `session_request` opens a
// connection to the session host behind a pane, on which the caller writes
// its session requests and reads nothing back. Each call opens its own
// connection and closes it when done, except the requests a command asks on
// one connection it opened with `open_coordinator`; nothing is kept between
// commands, and the client never starts a coordinator or a session host.
//
// Every wait on the peer has a deadline (connect and hello keep the
// transport's own; a session's first event gets ipc::kReplyPatience), so a
// hung peer cannot hang a script.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "ipc/coordinator_request.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/session_id.hpp"

namespace marlinth::ipc {
class AppAnswer;
class AppCommand;
}  // namespace marlinth::ipc

namespace marlinth::cli {

// From this agreed session version on, a host sends a first event before it
// takes requests (Restricted for a client it limits).
inline constexpr uint16_t kSessionFirstEventVersion = 23;

enum class MayBeRestricted { No, Yes };

// The coordinator's answer; a failure as users see it, the coordinator's own
// text with its control characters escaped.
[[nodiscard]] base::Result<ipc::AppAnswer> coordinator_request(const ipc::AppCommand& command);

// The same for one of several requests on one connection, for a command that
// needs more than one answer.
[[nodiscard]] base::Result<ipc::CoordinatorExchanges> open_coordinator();
[[nodiscard]] base::Result<ipc::AppAnswer> coordinator_request(ipc::CoordinatorExchanges& exchanges,
                                                               const ipc::AppCommand& command);
// Several at once, sent before the first answer is read; the answers in order.
[[nodiscard]] std::vector<base::Result<ipc::AppAnswer>> coordinator_requests(
    ipc::CoordinatorExchanges& exchanges, std::span<const ipc::AppCommand> commands);

[[nodiscard]] base::Result<ipc::Connection> session_request(ipc::SessionId pane,
                                                            uint16_t min_version,
                                                            MayBeRestricted may_be_restricted);

// The pane `--pane` names, else the pane this process runs in.
[[nodiscard]] base::Result<ipc::SessionId> resolve_pane(const std::optional<std::string>& pane);

// `--pane` text as a session ID, or the error naming it as written.
[[nodiscard]] base::Result<ipc::SessionId> parse_pane_option(const std::string& text);

// Prints a new pane's ID ("000000000000001f\n") for PaneOpened; Failed
// becomes its text, anything else "Marlinth answered something else".
[[nodiscard]] base::Result<int> print_opened_pane(const ipc::AppAnswer& answer);

// The error for an answer other than the one asked for: Failed's own text
// (control characters escaped), else "Marlinth answered something else".
base::Error unexpected_answer(const ipc::AppAnswer& answer);

// How the no-answer error (ipc::no_answer_error) names a pane's session.
std::string pane_session_text(ipc::SessionId pane);

}  // namespace marlinth::cli
