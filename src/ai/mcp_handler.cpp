/*
 * Adapts a fixed tool table and one shared function to the server's Handler interface. The server
 * asks for info and list_tools on its loop; call_tool only packs up a call there, and the returned
 * job runs the shared function later on a pool thread.
 */
#include "ai/mcp_handler.hpp"

#include "logging/build_info.hpp"

namespace marlinth::ai {

McpHandler::McpHandler(std::string name, std::string instructions, std::vector<ToolSpec> tools,
                       std::shared_ptr<const ToolCall> call)
    : name_(std::move(name)),
      instructions_(std::move(instructions)),
      tools_(std::move(tools)),
      call_(std::move(call)) {}

// Stating the newest version means initialize falls back to "2025-11-25" for a client that asks
// for an unknown version. Only tools are declared as a capability.
mcp::ServerInfo McpHandler::info() const {
  return mcp::ServerInfo{
      .protocol_version = std::string(mcp::kSupportedVersions.back()),
      .capabilities = mcp::Json{{"tools", mcp::Json::object()}},
      .name = name_,
      .version = std::string(logging::kBuildInfo.version),
      .instructions = instructions_,
  };
}

// The params are ignored, so the whole table comes back in one answer, in the order it was given.
mcp::Json McpHandler::list_tools(const mcp::Json&) const {
  mcp::Json tools = mcp::Json::array();
  for (const auto& tool : tools_) {
    mcp::Json entry = mcp::Json::object();
    entry["name"] = tool.name;
    entry["description"] = tool.description;
    entry["inputSchema"] = tool.input_schema;
    tools.push_back(std::move(entry));
  }
  return mcp::Json{{"tools", std::move(tools)}};
}

// kUnnamedAgent stands in only when no client was recorded; a recorded one without title or name
// gives an empty string.
std::string agent_name(const std::optional<mcp::ClientInfo>& client) {
  if (!client) return std::string(kUnnamedAgent);
  if (client->title) return *client->title;
  return client->name;
}

// Does not reject malformed params: a bad name becomes empty and bad arguments an empty object,
// and both go on to the shared function.
mcp::ToolJob McpHandler::call_tool(const mcp::Json& params,
                                   const std::optional<mcp::ClientInfo>& client) const {
  std::string name;
  mcp::Json arguments = mcp::Json::object();
  if (params.is_object()) {
    if (const auto found = params.find("name"); found != params.end() && found->is_string()) {
      name = found->get<std::string>();
    }
    if (const auto found = params.find("arguments"); found != params.end() && found->is_object()) {
      arguments = *found;
    }
  }
  // Everything is held by value because the job outlives this call's references, and the client
  // record may be replaced before it runs.
  return [call = call_, name = std::move(name), arguments = std::move(arguments),
          agent = agent_name(client)] { return (*call)(name, arguments, agent); };
}

}  // namespace marlinth::ai
