#include "mcp_peer.hpp"

#include <fstream>

namespace marlinth::cli::testing {

McpSandbox::McpSandbox() {
  const std::string settings = root() + "/config/ai.toml";
  std::ofstream(settings) << "[ai]\nenabled = true\n";
  set_env("MARLINTH_CONFIG", settings);
  set_env("MARLINTH_SESSION", std::nullopt);
}

McpPeer::McpPeer()
    : process_(kClient, {"mcp"}, {}, ChildProcess::Stderr::Pipe, ChildProcess::Stdin::Pipe) {}

Json McpPeer::next() {
  const auto line = process_.read_line(kPatience);
  if (!line) return nullptr;
  return Json::parse(*line);
}

Json request(const Json& id, const std::string& method, const Json& params) {
  Json message = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
  if (!params.is_null()) message["params"] = params;
  return message;
}

Json McpPeer::initialize(const std::string& version, const Json& client_info) {
  send(request(0, "initialize",
               {{"protocolVersion", version},
                {"capabilities", Json::object()},
                {"clientInfo", client_info}}));
  return next();
}

void McpPeer::call(int id, const std::string& tool, const Json& arguments) {
  send(request(id, "tools/call", {{"name", tool}, {"arguments", arguments}}));
}

std::pair<std::string, bool> McpPeer::tool_text(const Json& answer) {
  const Json& result = answer.at("result");
  EXPECT_EQ(result.at("content").size(), 1u);
  return {result.at("content").at(0).at("text").get<std::string>(),
          result.at("isError").get<bool>()};
}

}  // namespace marlinth::cli::testing
