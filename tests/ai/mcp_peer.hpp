#pragma once
// `marlinth mcp` run as an agent's host runs it: a child with piped standard
// input and output, spoken to one JSON line at a time under deadlines.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "harness.hpp"

namespace marlinth::cli::testing {

using Json = nlohmann::ordered_json;

// A sandbox whose settings turn AI features on, outside any pane.
class McpSandbox : public Sandbox {
 public:
  McpSandbox();
};

class McpPeer {
 public:
  McpPeer();

  ChildProcess& process() { return process_; }
  void send(const Json& message) { send_line(message.dump()); }
  void send_line(const std::string& line) { ASSERT_TRUE(process_.write(line + "\n")); }
  // The next message; a null value when none came in time or output ended.
  Json next();
  // Sends `initialize` (as `version`, with `client_info`) and returns its answer.
  Json initialize(const std::string& version = "2025-11-25",
                  const Json& client_info = Json{{"name", "test-agent"}});
  // A tools/call request with `id`, answered or not.
  void call(int id, const std::string& tool, const Json& arguments);
  // The text and isError of tool result `answer`.
  static std::pair<std::string, bool> tool_text(const Json& answer);

 private:
  ChildProcess process_;
};

Json request(const Json& id, const std::string& method, const Json& params = nullptr);

}  // namespace marlinth::cli::testing
