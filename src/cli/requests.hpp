#pragma once
// The client's two roads into the running system. `coordinator_request` is
// one AskApp exchange with the coordinator, which hands the command to the
// graphical application and brings back its answer; `session_request` opens
// a connection to the session host behind a pane, on which the caller writes
// its session requests and reads nothing back. Each call opens its own
// connection and closes it when done; nothing is kept between calls, and the
// client never starts a coordinator or a session host.
//
// Every wait on the peer has a deadline (connect and hello keep the
// transport's own; replies get kReplyPatience), so a hung peer cannot hang a
// script.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "ipc/ipc_error.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/protocol/app_messages.hpp"
#include "ipc/session_id.hpp"

namespace marlinth::cli {

// The name the client gives in every hello.
inline constexpr std::string_view kClientName = "marlinth-cli";
// How long a reply or a session's first event may take. The coordinator
// itself gives the application 15 seconds and a session start 10; this only
// keeps a client from waiting forever on a peer that hangs.
inline constexpr std::chrono::seconds kReplyPatience{120};
// From this agreed session version on, a host sends a first event before it
// takes requests (Restricted for a client it limits).
inline constexpr uint16_t kSessionFirstEventVersion = 23;

enum class MayBeRestricted { No, Yes };

[[nodiscard]] base::Result<ipc::AppAnswer> coordinator_request(const ipc::AppCommand& command);

[[nodiscard]] base::Result<ipc::Connection> session_request(ipc::SessionId pane,
                                                            uint16_t min_version,
                                                            MayBeRestricted may_be_restricted);

// The pane `--pane` names, else the pane this process runs in.
[[nodiscard]] base::Result<ipc::SessionId> resolve_pane(const std::optional<std::string>& pane);

// MARLINTH_SESSION when it holds a session ID; anything else is no pane.
std::optional<ipc::SessionId> pane_from_env();

// `--pane` text as a session ID, or the error naming it as written.
[[nodiscard]] base::Result<ipc::SessionId> parse_pane_option(const std::string& text);

// Prints a new pane's ID ("000000000000001f\n") for PaneOpened; Failed
// becomes its text, anything else "Marlinth answered something else".
[[nodiscard]] base::Result<int> print_opened_pane(const ipc::AppAnswer& answer);

// The error for an answer other than the one asked for: Failed's own text
// (control characters escaped), else "Marlinth answered something else".
base::Error unexpected_answer(const ipc::AppAnswer& answer);

base::Error not_running_error();
base::Error refused_error(const ipc::IpcError& cause);

// How the errors below name the coordinator and a pane's session.
inline constexpr std::string_view kCoordinatorText = "Marlinth's coordinator";
std::string pane_session_text(ipc::SessionId pane);

// "{who} didn't answer in time...": a wait on the peer passed its deadline.
// A peer that is there but stopped or hung has refused nothing.
base::Error no_answer_error(std::string_view who);
// A failed hello: the no-answer error when it timed out, else the refusal.
base::Error hello_error(const ipc::IpcError& cause, std::string_view who);

}  // namespace marlinth::cli
