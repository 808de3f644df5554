// The whole road an agent's question takes: the MCP SDK's own client
// (tests/ai/mcp_end_to_end.mjs) speaks to the real `marlinth mcp`, which asks
// the real marlinthd, which forwards to the test application answering from
// the script written here, with real bash sessions for panes. The script's
// run decision "run" types the command into a pane, and its output must
// show on that pane's screen.

#include <gtest/gtest.h>
#include <signal.h>

#include "harness.hpp"
#include "mcp_peer.hpp"
#include "pane_screen.hpp"

namespace marlinth::cli::testing {
namespace {

const std::string kScript = MARLINTH_SOURCE_DIR "/tests/ai/mcp_end_to_end.mjs";
// A phase makes some thirty calls, each run_command polling every half
// second; under the sanitizers on a loaded machine that takes a while. The
// client gives each call a minute, so a lost answer shows as its own failure
// naming the call before this runs out.
constexpr std::chrono::minutes kClientPatience{3};

// Many lines, so that only the end is kept: CRLF line ends, as programs
// writing to a terminal give them.
std::string numbered_lines(int count) {
  std::string text;
  for (int line = 1; line <= count; ++line) text += "line " + std::to_string(line) + "\r\n";
  return text;
}

// A private key whose BEGIN line falls outside the kept end, then a password.
std::string key_then_password() {
  std::string text = "-----BEGIN RSA PRIVATE KEY-----\n";
  for (int line = 0; line < 230; ++line) text += "MIIEpAIBAAKCAQEA0Z3VS5JJcds3xfn/ygWyF8PbnGy\n";
  return text + "-----END RSA PRIVATE KEY-----\ndone\npassword=hunter2hunter2\n";
}

// What the test application answers with; mcp_end_to_end.mjs expects
// exactly this.
Json app_script() {
  Json commands = Json::array();
  for (int id = 1; id <= 120; ++id) {
    commands.push_back({{"id", id},
                        {"command", "make step " + std::to_string(id)},
                        {"exit_code", 0},
                        {"started", id * 1000},
                        {"finished", id * 1000 + 2500}});
  }
  commands.push_back(
      {{"id", 121},
       {"command", "curl -H 'Authorization: Bearer abcdefgh12345678' https://x.test"},
       {"exit_code", 22},
       {"started", 5000},
       {"finished", 4000}});
  commands.push_back({{"id", 122}, {"command", "sleep 100"}, {"running", true}, {"started", 1}});
  return {
      {"commands", commands},
      {"outputs",
       {{{"command", 120}, {"text", numbered_lines(250)}},
        {{"command", 121}, {"text", key_then_password()}},
        {{"command", 122}, {"text", std::string(20000, 'x') + "\xc3\xa9tail"}}}},
      {"runs",
       {{{"command", "echo mcp-run-$((6*7))"},
         {"decision", "run"},
         {"exit_code", 0},
         {"output", "mcp-run-42\nTOKEN=abc123secret"}},
        {{"command", "rm -rf ~/work"}, {"decision", "decline"}},
        {{"command", "sleep 600"}, {"decision", "wait"}},
        {{"command", "make deploy"},
         {"decision", "fail"},
         {"reason", "deploy refused: Authorization: Bearer abcdefgh12345678"}}}},
  };
}

class McpEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef MARLINTH_NODE
    GTEST_SKIP() << "node was not found when this was built";
#endif
    ASSERT_NO_FATAL_FAILURE(linked_.start(app_script()));
  }

  std::string new_bash_tab() {
    return linked_.new_bash_tab();
  }

  // Runs the SDK client's `phase`; its failures show in the test's output.
  void run_client(const std::vector<std::string>& phase_and_panes) {
#ifdef MARLINTH_NODE
    std::vector<std::string> args{kScript, kClient, MARLINTH_SOURCE_DIR "/build/npm"};
    args.insert(args.end(), phase_and_panes.begin(), phase_and_panes.end());
    ChildProcess client(MARLINTH_NODE, args, ChildProcess::Env{}, ChildProcess::Stderr::Inherit);
    // A client still waiting is killed as it goes out of scope.
    if (!client.read_line(kClientPatience)) {
      ADD_FAILURE() << "the SDK client did not finish";
      return;
    }
    EXPECT_EQ(client.wait_exit(), 0);
#endif
  }

  McpSandbox sandbox_;
  LinkedApp linked_{sandbox_};
};

TEST_F(McpEndToEnd, AnAgentListsReadsAndRunsInRealPanes) {
  const std::string quiet = new_bash_tab();
  const std::string shell = new_bash_tab();
  ASSERT_EQ(shell.size(), 16u);
  run_client({"linked", quiet, shell});

  // The command the user let run reached bash, which ran it.
  const auto pane = ipc::parse_session_id(shell);
  ASSERT_TRUE(pane);
  PaneScreen screen(*pane);
  EXPECT_NE(screen.wait_for_text("mcp-run-42").find("mcp-run-42"), std::string::npos);

  // With the application gone every tool gets the coordinator's own text.
  ASSERT_EQ(::kill(linked_.app().pid(), SIGTERM), 0);
  ASSERT_TRUE(linked_.app().wait_exit());
  ASSERT_TRUE(wait_for(
      "the coordinator to see the application gone",
      [&] { return sandbox_.run({"list"}).err.find("isn't open") != std::string::npos; },
      kPatience));
  run_client({"unlinked", shell});
}

}  // namespace
}  // namespace marlinth::cli::testing
