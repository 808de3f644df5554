#include "ai/mcp_server.hpp"

#include <unistd.h>

#include "ai/mcp/server.hpp"
#include "logging/panic.hpp"

namespace marlinth::ai {
namespace {

// The panic hooks as installed now (the crash handler's among them), run for
// a tool call that threw; unlike `panic`, nothing ends afterwards.
mcp::JobPool::PanicHook crash_report_hook() {
  logging::PanicHook hooks = logging::take_panic_hook();
  logging::set_panic_hook(hooks);
  return [hooks](std::optional<std::string_view> message) {
    hooks(logging::PanicInfo{message, std::nullopt});
  };
}

McpServerError stage_error(mcp::ServeFailure::Stage stage) {
  switch (stage) {
    case mcp::ServeFailure::Stage::Starting:
      return McpServerError::CantStart;
    case mcp::ServeFailure::Stage::Handshake:
      return McpServerError::ClientDidNotConnect;
    case mcp::ServeFailure::Stage::Serving:
      return McpServerError::ServerStopped;
  }
  return McpServerError::ServerStopped;
}

}  // namespace

std::string_view describe(McpServerError error) {
  switch (error) {
    case McpServerError::CantStart:
      return "can't start";
    case McpServerError::ClientDidNotConnect:
      return "the client didn't connect";
    case McpServerError::ServerStopped:
      return "the server stopped";
  }
  return "";
}

base::Status start_mcp_server(std::string name, std::string instructions,
                              std::vector<ToolSpec> tools, std::shared_ptr<const ToolCall> call) {
  // The server's threads may outlive this frame until the process ends.
  const auto* handler =
      new McpHandler(std::move(name), std::move(instructions), std::move(tools), std::move(call));
  auto served =
      mcp::serve(*handler, mcp::ServeOptions{STDIN_FILENO, STDOUT_FILENO, crash_report_hook()});
  if (!served) {
    return std::unexpected(base::Error(stage_error(served.error().stage))
                               .because(std::move(served.error().description)));
  }
  return {};
}

}  // namespace marlinth::ai
