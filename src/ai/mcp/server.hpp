#pragma once
// The MCP server: serves one handler to one agent over a pair of descriptors
// (the process's standard input and output), on a single-threaded Asio event
// loop that runs on the calling thread.
//
// From start to end:
//   - Handshake: `ping` is answered; `initialize` is answered with the
//     handler's description and the agreed version, and serving begins
//     (notifications/initialized is not awaited); a request carrying the
//     newest version's metadata is served under that version's rules, any
//     other request is refused for lacking it; a notification or a response
//     fails the handshake, and so does the end of input.
//   - Serving: each request is answered on its own; a tools/call runs on the
//     job pool and is answered when it finishes, in whatever order calls
//     finish; a call that waits (a ToolStep with a pause) waits on the loop's
//     timer, holding no pool thread; a call the agent cancels is never
//     answered.
//   - End: the end of input ends the service; a failed write ends it with a
//     failure. The last answers are flushed (at most kFlushPatience) before
//     `serve` returns; blocked reads and running jobs are left behind, so the
//     caller ends the process with `_exit`.
// Lines that are no JSON, no message, too long or too deep are answered with
// an error and the server goes on, in the handshake too.

#include <expected>
#include <optional>
#include <string>

#include "ai/mcp/job_pool.hpp"
#include "ai/mcp/protocol.hpp"

namespace marlinth::ai::mcp {

struct ServeOptions {
  int input_fd = 0;
  int output_fd = 1;
  // Sees a tool job's panic before it is answered.
  JobPool::PanicHook panicked = nullptr;
};

struct ServeFailure {
  enum class Stage { Starting, Handshake, Serving };
  Stage stage;
  // "connection closed: initialize request", "expect initialized request,
  // but received: {}", "Send message error {}, when {}", the loop's error.
  std::string description;
};

[[nodiscard]] std::expected<void, ServeFailure> serve(const Handler& handler, ServeOptions options);

}  // namespace marlinth::ai::mcp
