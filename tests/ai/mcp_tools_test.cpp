// The pane tools of `marlinth mcp` against a coordinator speaking the real
// protocol on the real endpoint: the requests they send, the rows they give
// back, their refusals and the runs they wait for.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "mcp_peer.hpp"

namespace marlinth::cli::testing {
namespace {

namespace cmd = ipc::app_command;
namespace ans = ipc::app_answer;
namespace run = ipc::run_status;

constexpr uint16_t kCoordinatorVersion = 36;

ipc::SessionId id(uint64_t value) {
  return ipc::SessionId{value};
}

// One tool call on a fresh, initialized server: its text and isError.
std::pair<std::string, bool> call_once(const std::string& tool, const Json& arguments,
                                       const Json& client = Json{{"name", "test-agent"}}) {
  McpPeer peer;
  peer.initialize("2025-11-25", client);
  peer.call(1, tool, arguments);
  const Json answer = peer.next();
  if (answer.is_null()) return {"(no answer)", true};
  return McpPeer::tool_text(answer);
}

TEST(McpTools, ListPanesGivesOneRowPerPane) {
  McpSandbox sandbox;
  FakeCoordinator coordinator(
      kCoordinatorVersion, answering([](const ipc::AppCommand&) {
        return ans::Panes{{
            ipc::PaneInfo{id(0x1f), 1, 2, "vim notes", "/home/u/src", true, true, 0},
            ipc::PaneInfo{std::nullopt, 2, 1, "", std::nullopt, false, false, 0},
            // A title cannot forge a row, and a secret in it is not shown.
            ipc::PaneInfo{id(3), 1, 1, "x\nffffffffffffffff | window 9 tab 9 | \x1b[2Jfake\u2028",
                          "/tmp/a\tb", false, false, 0},
            ipc::PaneInfo{id(4), 1, 3, "mysql --password=hunter2", "/srv", false, false, 0},
        }};
      }));
  EXPECT_EQ(call_once("list_panes", Json::object()),
            (std::pair<std::string, bool>{
                "000000000000001f | window 1 tab 2 | vim notes | /home/u/src | has the keyboard\n"
                "starting | window 2 tab 1 |  | folder unknown\n"
                "0000000000000003 | window 1 tab 1 | x\\nffffffffffffffff | window 9 tab 9 | "
                "\\x1b[2Jfake\\u2028 | /tmp/a\\tb\n"
                "0000000000000004 | window 1 tab 3 | mysql --password=[redacted] | /srv",
                false}));
  EXPECT_EQ(asked(coordinator), (std::vector<ipc::AppCommand>{cmd::ListPanes{}}));
}

TEST(McpTools, ListCommandsClampsLastAndShowsRows) {
  McpSandbox sandbox;
  FakeCoordinator coordinator(
      kCoordinatorVersion, answering([](const ipc::AppCommand&) {
        return ans::Commands{{
            ipc::CommandInfo{7, "make test", 0, false, 1000, 3500, std::nullopt},
            ipc::CommandInfo{8, "export API_TOKEN=abc123", std::nullopt, false, 5000, 4000,
                             std::nullopt},
            ipc::CommandInfo{9, "sleep 100", std::nullopt, true, 9000, std::nullopt, std::nullopt},
            ipc::CommandInfo{10, "false", 1, false, std::nullopt, std::nullopt, std::nullopt},
        }};
      }));
  const std::string rows =
      "7 | make test | exit 0 | 2.5 s\n"
      "8 | export API_TOKEN=[redacted] | exit unknown | 0.0 s\n"
      "9 | sleep 100 | running | ?\n"
      "10 | false | exit 1 | ?";
  struct Case {
    Json last;  // null: not given
    uint32_t sent;
  };
  const Case cases[] = {{nullptr, 10}, {0, 1},   {1, 1},    {37, 37},  {100, 100},
                        {1000, 100},   {-5, 10}, {2.5, 10}, {"7", 10}, {1e2, 10}};
  for (const auto& c : cases) {
    Json arguments = {{"pane", " 00AB "}};
    if (!c.last.is_null()) arguments["last"] = c.last;
    EXPECT_EQ(call_once("list_commands", arguments), (std::pair{rows, false})) << c.last.dump();
    EXPECT_EQ(asked(coordinator).back(), ipc::AppCommand(cmd::ListCommands{id(0xab), c.sent}))
        << c.last.dump();
  }
}

TEST(McpTools, ReadOutputRedactsThenKeepsTheEnd) {
  McpSandbox sandbox;
  std::string output = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
  for (int i = 0; i < 250; ++i) output += "b3BlbnNzaC1rZXktdjEAAAAA" + std::to_string(i) + "\r\n";
  output += "-----END OPENSSH PRIVATE KEY-----\r\npassword: \"p w\"\r\n";
  FakeCoordinator coordinator(kCoordinatorVersion, answering([&output](const ipc::AppCommand&) {
                                return ans::Output{output};
                              }));
  EXPECT_EQ(call_once("read_output", {{"pane", "+ab"}, {"command", 42}}),
            (std::pair<std::string, bool>{"[redacted]\npassword: [redacted]", false}));
  EXPECT_EQ(asked(coordinator), (std::vector<ipc::AppCommand>{cmd::ReadOutput{id(0xab), 42}}));
}

TEST(McpTools, RefusesBadArgumentsBeforeAsking) {
  McpSandbox sandbox;
  FakeCoordinator coordinator(kCoordinatorVersion,
                              answering([](const ipc::AppCommand&) { return std::nullopt; }));
  struct Case {
    std::string tool;
    Json arguments;
    std::string text;
  };
  const Case cases[] = {
      {"no_such_tool", Json::object(), "there's no tool called no_such_tool"},
      {"List_Panes", Json::object(), "there's no tool called List_Panes"},
      {"list_commands", {{"pane", "xyz"}}, "xyz isn't a pane ID; list_panes shows them"},
      {"list_commands", {{"pane", ""}}, "name a pane: this server doesn't run in one"},
      {"list_commands", Json::object(), "name a pane: this server doesn't run in one"},
      {"read_output", {{"pane", 5}}, "name a pane: this server doesn't run in one"},
      {"read_output", {{"pane", "ab"}}, "give the command's ID from list_commands"},
      {"read_output",
       {{"pane", "ab"}, {"command", "42"}},
       "give the command's ID from list_commands"},
      {"read_output",
       {{"pane", "ab"}, {"command", -1}},
       "give the command's ID from list_commands"},
      {"run_command", {{"command", "ls"}}, "name a pane at a shell prompt; list_panes shows them"},
      {"run_command",
       {{"pane", "  "}, {"command", "ls"}},
       "name a pane at a shell prompt; list_panes shows them"},
      {"run_command", {{"pane", "ab"}}, "give the command to run"},
      {"run_command", {{"pane", "ab"}, {"command", " "}}, "give the command to run"},
      {"run_command",
       {{"pane", "ab"}, {"command", "ls\nrm -rf ~"}},
       "give the command on one line, without control characters"},
      {"run_command",
       {{"pane", "ab"}, {"command", "echo \u202egnp.exe"}},
       "give the command on one line, without control characters"},
      {"run_command",
       {{"pane", "ab"}, {"command", "echo \x1b[8mhidden"}},
       "give the command on one line, without control characters"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call_once(c.tool, c.arguments), (std::pair{c.text, true}))
        << c.tool << " " << c.arguments.dump();
  }
  EXPECT_TRUE(asked(coordinator).empty());
}

TEST(McpTools, PassesOnWhatStopsARequest) {
  McpSandbox sandbox;
  {
    // No coordinator at all.
    EXPECT_EQ(call_once("list_panes", Json::object()),
              (std::pair<std::string, bool>{"Marlinth isn't running; open it, or run marlinth-app",
                                            true}));
  }
  {
    FakeCoordinator too_old(8, answering([](const ipc::AppCommand&) { return ans::Commands{}; }));
    EXPECT_EQ(call_once("list_commands", {{"pane", "1"}}),
              (std::pair<std::string, bool>{
                  "the running Marlinth is from an older version; quit and reopen it", true}));
  }
  {
    FakeCoordinator coordinator(kCoordinatorVersion, [](const ipc::CoordinatorRequest&) {
      return ipc::CoordinatorReply(
          ipc::reply::Failed{"Marlinth isn't open; open it, and try again"});
    });
    EXPECT_EQ(call_once("list_panes", Json::object()),
              (std::pair<std::string, bool>{"Marlinth isn't open; open it, and try again", true}));
  }
  {
    FakeCoordinator coordinator(
        kCoordinatorVersion,
        answering([](const ipc::AppCommand& command) -> std::optional<ipc::AppAnswer> {
          if (std::holds_alternative<cmd::ListPanes>(command)) return ans::Output{"x"};
          return ans::Failed{"login failed: Authorization: Bearer abcdefgh12345678"};
        }));
    EXPECT_EQ(call_once("list_panes", Json::object()),
              (std::pair<std::string, bool>{"Marlinth answered something else", true}));
    EXPECT_EQ(call_once("read_output", {{"pane", "1"}, {"command", 1}}),
              (std::pair<std::string, bool>{"login failed: Authorization: [redacted]", true}));
  }
}

// A coordinator that answers RunCommand with ticket 5 and each RunState with
// the next of `states` (the last one over and over), recording the agent.
class RunCoordinator {
 public:
  explicit RunCoordinator(std::vector<ipc::RunStatus> states)
      : states_(std::move(states)),
        coordinator_(
            kCoordinatorVersion,
            answering([this](const ipc::AppCommand& command) -> std::optional<ipc::AppAnswer> {
              if (std::holds_alternative<cmd::RunCommand>(command)) return ans::Ticket{5};
              const size_t at = std::min(polls_++, states_.size() - 1);
              return ans::Run{states_[at]};
            })) {}
  const FakeCoordinator& coordinator() const { return coordinator_; }

 private:
  std::vector<ipc::RunStatus> states_;
  std::atomic<size_t> polls_{0};
  FakeCoordinator coordinator_;
};

TEST(McpTools, RunCommandWaitsForTheUserAndTheRun) {
  McpSandbox sandbox;
  struct Case {
    std::string name;
    std::vector<ipc::RunStatus> states;
    std::pair<std::string, bool> result;
  };
  const Case cases[] = {
      {"declined", {run::Waiting{}, run::Declined{}}, {"The user chose not to run it.", false}},
      {"finished",
       {run::Waiting{}, run::Running{}, run::Finished{-1, "done\r\nTOKEN=abc\r\n"}},
       {"Exit code: -1\nOutput:\ndone\nTOKEN=[redacted]", false}},
      {"no exit code", {run::Finished{std::nullopt, ""}}, {"Exit code: unknown\nOutput:\n", false}},
      {"failed",
       {run::Waiting{}, run::RunFailed{"the prompt isn't empty"}},
       {"the prompt isn't empty", true}},
  };
  for (const auto& c : cases) {
    RunCoordinator runs(c.states);
    EXPECT_EQ(call_once("run_command", {{"pane", "ab"}, {"command", "  make test "}}), c.result)
        << c.name;
    const auto commands = asked(runs.coordinator());
    ASSERT_FALSE(commands.empty()) << c.name;
    EXPECT_EQ(commands.front(),
              ipc::AppCommand(cmd::RunCommand{id(0xab), "make test", "test-agent"}))
        << c.name;
    EXPECT_EQ(commands.back(), ipc::AppCommand(cmd::RunState{5})) << c.name;
  }
}

TEST(McpTools, TheAgentIsNamedByTheClientsTitleOrName) {
  McpSandbox sandbox;
  const std::pair<Json, std::string> cases[] = {
      {{{"name", "claude-code"}, {"title", "Claude Code"}}, "Claude Code"},
      {{{"name", "codex"}}, "codex"},
      {{{"name", "codex"}, {"title", ""}}, ""},
  };
  for (const auto& [client, agent] : cases) {
    RunCoordinator runs({run::Declined{}});
    call_once("run_command", {{"pane", "1"}, {"command", "ls"}}, client);
    EXPECT_EQ(asked(runs.coordinator()).front(),
              ipc::AppCommand(cmd::RunCommand{id(1), "ls", agent}));
  }
  // Without initialize the client is unknown.
  RunCoordinator runs({run::Declined{}});
  McpPeer peer;
  peer.send(request(1, "tools/call",
                    {{"name", "run_command"},
                     {"arguments", {{"pane", "1"}, {"command", "ls"}}},
                     {"_meta",
                      {{"io.modelcontextprotocol/protocolVersion", "2026-07-28"},
                       {"io.modelcontextprotocol/clientCapabilities", Json::object()}}}}));
  EXPECT_EQ(McpPeer::tool_text(peer.next()).first, "The user chose not to run it.");
  EXPECT_EQ(asked(runs.coordinator()).front(),
            ipc::AppCommand(cmd::RunCommand{id(1), "ls", "An agent"}));
}

TEST(McpTools, AWaitingRunHoldsUpNothingAndACancelledOneIsNeverAnswered) {
  McpSandbox sandbox;
  // "ls" gets ticket 5, anything else 6; runs wait until `decided`.
  std::atomic<bool> decided{false};
  std::atomic<bool> ticket_5_declined{false};
  FakeCoordinator coordinator(
      kCoordinatorVersion,
      answering([&](const ipc::AppCommand& command) -> std::optional<ipc::AppAnswer> {
        if (const auto* asked_run = std::get_if<cmd::RunCommand>(&command)) {
          return ans::Ticket{asked_run->command == "ls" ? 5u : 6u};
        }
        if (std::holds_alternative<cmd::ListPanes>(command)) return ans::Panes{};
        if (!decided) return ans::Run{run::Waiting{}};
        if (std::get<cmd::RunState>(command).ticket == 5) ticket_5_declined = true;
        return ans::Run{run::Declined{}};
      }));
  McpPeer peer;
  peer.initialize();
  peer.call(1, "run_command", {{"pane", "1"}, {"command", "ls"}});
  peer.call(2, "run_command", {{"pane", "1"}, {"command", "pwd"}});
  peer.send(request(3, "ping"));
  EXPECT_EQ(peer.next().at("id"), 3);
  peer.send(request(4, "tools/list"));
  EXPECT_EQ(peer.next().at("id"), 4);
  // A later call that finishes first is answered first.
  peer.call(5, "list_panes", Json::object());
  const Json panes = peer.next();
  EXPECT_EQ(panes.at("id"), 5);
  EXPECT_EQ(McpPeer::tool_text(panes), (std::pair<std::string, bool>{"", false}));

  peer.send(
      {{"jsonrpc", "2.0"}, {"method", "notifications/cancelled"}, {"params", {{"requestId", 1}}}});
  peer.send(request(6, "ping"));
  EXPECT_EQ(peer.next().at("id"), 6);
  decided = true;
  const Json second = peer.next();
  EXPECT_EQ(second.at("id"), 2);
  EXPECT_EQ(McpPeer::tool_text(second),
            (std::pair<std::string, bool>{"The user chose not to run it.", false}));
  // The cancelled call's run ends too; its answer is thrown away.
  ASSERT_TRUE(wait_for(
      "the cancelled run to be declined", [&] { return ticket_5_declined.load(); }, kPatience));
  for (int id = 7; id <= 9; ++id) {
    peer.call(id, "list_panes", Json::object());
    EXPECT_EQ(peer.next().at("id"), id);
  }

  // Closing the input ends the server at once, even with a run waiting.
  decided = false;
  peer.call(10, "run_command", {{"pane", "1"}, {"command", "ls"}});
  peer.process().close_stdin();
  EXPECT_EQ(peer.process().wait_exit(), 0);
  EXPECT_EQ(peer.process().read_stderr(), "");
}

}  // namespace
}  // namespace marlinth::cli::testing
