#pragma once
// The tool-call function of `marlinth mcp`: list_panes, list_commands,
// read_output and run_command. Each tool checks its arguments (the first
// problem ends the call with its error text; nothing is sent before all have
// passed), sends one AskApp after another to the coordinator
// (ipc/coordinator_request.hpp) and turns the application's answers into
// text, with output redacted and cut (core/redact.hpp).
//
// A call blocks its thread only while it asks: run_command, waiting for the
// user's decision and the run's end, asks again every kRunPollInterval for
// at most kRunPatience from the ticket, and gives each pause back to the
// server (mcp::ToolStep) so that waiting calls hold no thread. Calls share
// nothing: each request opens its own connection and MARLINTH_SESSION is
// read on every call, so any number may run at once.

#include <chrono>
#include <string_view>

#include "ai/mcp/json_rpc.hpp"
#include "ai/mcp/protocol.hpp"
#include "base/error.hpp"
#include "ipc/session_id.hpp"

namespace marlinth::ipc {
class AppAnswer;
class AppCommand;
}  // namespace marlinth::ipc

namespace marlinth::ai {

inline constexpr std::chrono::milliseconds kRunPollInterval{500};
// The user may be away; a question unanswered this long ends the call (the
// question itself stays with the application).
inline constexpr std::chrono::seconds kRunPatience{900};

// The calls' own refusals; the text answers the agent. Those with "{}" name
// what the agent gave. The application's and the coordinator's reasons come
// as free texts, redacted.
enum class PaneToolError {
  NotAPaneId,     // "{} isn't a pane ID; ..."
  NoPaneHere,     // no pane named, and this server runs in none
  NoPromptPane,   // run_command without a pane
  NoCommandId,    // read_output without a command
  NoCommandLine,  // run_command without a command
  HidingCommand,  // a command line with controls or hidden characters
  NoUserAnswer,   // the user did not decide within kRunPatience
  OtherAnswer,    // the application answered with another kind of answer
  UnknownTool,    // "there's no tool called {}"
};

std::string_view describe(PaneToolError error);

mcp::ToolStep call_pane_tool(std::string_view name, const mcp::Json& arguments,
                             std::string_view agent);

// The pane a call is about: `pane` when it is a non-blank string, else the
// pane this server runs in; or NotAPaneId or NoPaneHere.
[[nodiscard]] base::Result<ipc::SessionId> tool_pane(const mcp::Json& arguments);

// One AskApp: the answer, or its failure as one redacted text (the
// application's own reason, or the request's failure with its causes).
[[nodiscard]] base::Result<ipc::AppAnswer> coordinator_app_request(const ipc::AppCommand& command);

}  // namespace marlinth::ai
