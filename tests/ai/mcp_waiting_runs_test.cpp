// Calls of `marlinth mcp` that wait for the user hold none of the server's
// threads: with more run_command calls waiting than its pool has threads,
// through the real coordinator and the test application whose user never
// decides, other calls are still answered.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "ai/mcp/job_pool.hpp"
#include "mcp_peer.hpp"

namespace marlinth::cli::testing {
namespace {

TEST(McpWaitingRuns, CallsWaitingForTheUserLeaveRoomForOthers) {
  McpSandbox sandbox;
  LinkedApp linked(sandbox);
  ASSERT_NO_FATAL_FAILURE(
      linked.start(Json{{"runs", {{{"command", "sleep 600"}, {"decision", "wait"}}}}}));
  const std::string pane = linked.new_bash_tab();
  ASSERT_EQ(pane.size(), 16u);

  McpPeer peer;
  peer.initialize();
  const int waiting = static_cast<int>(ai::mcp::kMaxThreads) + 8;
  for (int id = 1; id <= waiting; ++id) {
    peer.call(id, "run_command", {{"pane", pane}, {"command", "sleep 600"}});
  }
  const std::pair<std::string, Json> others[] = {
      {"list_panes", Json::object()},
      {"list_commands", {{"pane", pane}}},
  };
  int id = waiting;
  for (const auto& [tool, arguments] : others) {
    peer.call(++id, tool, arguments);
    const Json answer = peer.next();
    ASSERT_FALSE(answer.is_null()) << tool << " got no answer while runs wait";
    // A run's answer would come first only if it failed.
    ASSERT_EQ(answer.at("id"), id) << answer.dump();
    const auto [text, is_error] = McpPeer::tool_text(answer);
    EXPECT_FALSE(is_error) << tool << ": " << text;
    if (tool == "list_panes") {
      EXPECT_NE(text.find(pane), std::string::npos) << text;
    }
  }
  peer.process().close_stdin();
  EXPECT_EQ(peer.process().wait_exit(), 0);
}

}  // namespace
}  // namespace marlinth::cli::testing
