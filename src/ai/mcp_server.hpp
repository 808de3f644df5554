#pragma once
// Runs `marlinth mcp`'s server: makes the handler from its four parts and
// serves it on standard input and output until the agent goes away
// (ai/mcp/server.hpp says how), on the calling thread.
//
// A tool call that throws has panicked: the crash handler writes its report
// (the process goes on) and the call is answered with an internal error.
// Only the final failure text reaches standard error, from the caller.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ai/mcp_handler.hpp"
#include "base/error.hpp"

namespace marlinth::ai {

// Where serving failed; the framework's description is the cause.
enum class McpServerError {
  CantStart,            // "can't start"
  ClientDidNotConnect,  // the handshake failed
  ServerStopped,        // serving failed after the handshake
};

std::string_view describe(McpServerError error);

// Nothing once the agent closed its input; else the stage's failure with
// the framework's description as its cause ("can't start: {}", "the client
// didn't connect: {}", "the server stopped: {}"). The caller ends the
// process with `_exit`: reads and tool calls may still block.
[[nodiscard]] base::Status start_mcp_server(std::string name, std::string instructions,
                                            std::vector<ToolSpec> tools,
                                            std::shared_ptr<const ToolCall> call);

}  // namespace marlinth::ai
