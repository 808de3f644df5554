/*
 * Starts the processes the MCP tests talk to and turns their pipes into JSON messages. A sandbox
 * is made before its peer, so the settings file and environment are in place when the child
 * starts. Requests go out one to a line and next() takes the following line of output, so a test
 * that skips an answer reads it in place of a later one. Tests that need panes also start a
 * coordinator, then an application linked to it.
 */
#include "mcp_peer.hpp"

#include <filesystem>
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
  // Null params leave the key out altogether instead of sending "params":null.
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

LinkedApp::~LinkedApp() {
  // Runs before the members are destroyed, so the coordinator is asked to stop while its process
  // object still exists. If start() never launched one, there is nothing to stop.
  if (coordinator_) (void)sandbox_.run({"stop", "--yes"});
}

void LinkedApp::start(const Json& script) {
  const std::string settings = sandbox_.root() + "/config/linked_app.toml";
  std::ofstream(settings) << "[ai]\nenabled = true\n[control]\noutside_programs = true\n";
  sandbox_.set_env("MARLINTH_CONFIG", settings);
  // marlinthd starts the session host found beside it.
  const std::string bin = sandbox_.root() + "/bin";
  for (const char* program : {"/src/daemon/marlinthd", "/src/session/marlinth-session"}) {
    const std::filesystem::path built = std::string(MARLINTH_BUILD_DIR) + program;
    // A hard link, unlike a symbolic one, does not resolve back to the build tree. Both folders
    // must be on one file system, or this throws.
    std::filesystem::create_hard_link(built, bin + "/" + built.filename().string());
  }
  coordinator_.emplace(bin + "/marlinthd", std::vector<std::string>{}, ChildProcess::Env{},
                       ChildProcess::Stderr::Inherit);
  ASSERT_EQ(coordinator_->read_line(), "ready");
  const std::string script_file = sandbox_.root() + "/app_script.json";
  std::ofstream(script_file) << script.dump();
  app_.emplace(MARLINTH_BUILD_DIR "/tests/support/fake_app/marlinth-app",
               std::vector<std::string>{"--script", script_file}, ChildProcess::Env{},
               ChildProcess::Stderr::Inherit);
  ASSERT_EQ(app_->read_line(), "linked");
}

std::string LinkedApp::new_bash_tab() {
  const auto opened = sandbox_.run({"new-tab", "--", "bash", "--norc", "--noprofile"});
  EXPECT_EQ(opened.status, 0) << opened.err;
  // Keeps the 16 characters of the pane ID and drops the rest of the output.
  return opened.out.substr(0, 16);
}

}  // namespace marlinth::cli::testing
