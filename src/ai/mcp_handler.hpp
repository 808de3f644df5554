#pragma once
// The handler `marlinth mcp` serves: who the server is, its tool table, and
// the tool-call function that runs a call on a pool thread.
//
// The record is made once and never changes while it serves. `call` is
// shared by the handler and every call in progress, so it may run on several
// threads at once and keeps no mutable state.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ai/mcp/protocol.hpp"

namespace marlinth::ai {

struct ToolSpec {
  std::string name;
  std::string description;
  mcp::Json input_schema;
};

// A tool call: tool name, arguments (an object), the asking agent's name;
// its result, or the rest of its work after a pause (mcp::ToolStep).
using ToolCall = std::function<mcp::ToolStep(std::string_view name, const mcp::Json& arguments,
                                             std::string_view agent)>;

// How the tools name an agent whose client said nothing of itself.
inline constexpr std::string_view kUnnamedAgent = "An agent";

class McpHandler final : public mcp::Handler {
 public:
  McpHandler(std::string name, std::string instructions, std::vector<ToolSpec> tools,
             std::shared_ptr<const ToolCall> call);

  mcp::ServerInfo info() const override;
  mcp::Json list_tools(const mcp::Json& params) const override;
  mcp::ToolJob call_tool(const mcp::Json& params,
                         const std::optional<mcp::ClientInfo>& client) const override;

 private:
  std::string name_;
  std::string instructions_;
  std::vector<ToolSpec> tools_;
  std::shared_ptr<const ToolCall> call_;
};

// The agent's display name: the client's title, else its name, else
// kUnnamedAgent.
std::string agent_name(const std::optional<mcp::ClientInfo>& client);

}  // namespace marlinth::ai
