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

std::string failure_text(const mcp::ServeFailure& failure) {
  switch (failure.stage) {
    case mcp::ServeFailure::Stage::Starting:
      return "can't start: " + failure.description;
    case mcp::ServeFailure::Stage::Handshake:
      return "the client didn't connect: " + failure.description;
    case mcp::ServeFailure::Stage::Serving:
      return "the server stopped: " + failure.description;
  }
  return failure.description;
}

}  // namespace

std::expected<void, std::string> start_mcp_server(std::string name, std::string instructions,
                                                  std::vector<ToolSpec> tools,
                                                  std::shared_ptr<const ToolCall> call) {
  // The server's threads may outlive this frame until the process ends.
  const auto* handler =
      new McpHandler(std::move(name), std::move(instructions), std::move(tools), std::move(call));
  auto served =
      mcp::serve(*handler, mcp::ServeOptions{STDIN_FILENO, STDOUT_FILENO, crash_report_hook()});
  if (!served) return std::unexpected(failure_text(served.error()));
  return {};
}

}  // namespace marlinth::ai
