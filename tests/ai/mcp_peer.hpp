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

// The real coordinator from the build tree with the test application
// (tests/support/fake_app) linked to it, answering from a script, in a
// sandbox whose settings let outside programs (the test, the server) drive
// panes. Everything it started is stopped when it goes.
class LinkedApp {
 public:
  explicit LinkedApp(Sandbox& sandbox) : sandbox_(sandbox) {}
  ~LinkedApp();
  LinkedApp(const LinkedApp&) = delete;
  LinkedApp& operator=(const LinkedApp&) = delete;

  // Starts both with `script` (app_script.hpp); call under ASSERT_NO_FATAL_FAILURE.
  void start(const Json& script);
  ChildProcess& app() { return *app_; }
  // Opens a tab running bash; its pane ID.
  std::string new_bash_tab();

 private:
  Sandbox& sandbox_;
  std::optional<ChildProcess> coordinator_;
  std::optional<ChildProcess> app_;
};

}  // namespace marlinth::cli::testing
