// Commands that go through the coordinator (list, focus, split, new-tab and
// the open action inside a pane), against a small coordinator speaking the
// real protocol on the real endpoint.

#include <gtest/gtest.h>

#include <filesystem>

#include "harness.hpp"

namespace marlinth::cli::testing {
namespace {

namespace cmd = ipc::app_command;
namespace ans = ipc::app_answer;

// Session IDs are printed as 16 lower-case hex digits, so a small number here is easy to spot in
// the expected output: id(31) comes out as 000000000000001f.
ipc::SessionId id(uint64_t value) {
  return ipc::SessionId{value};
}

// The example of two panes: the first focused with 2 unread notices and a
// working agent at 40%, the second still starting.
std::vector<ipc::PaneInfo> two_panes() {
  // The last three values of a pane are focused, visible and the unread count. The second pane has
  // no session, title or folder, which the table shows as "(starting)", blanks and "-", and the
  // plain form as empty fields.
  return {ipc::PaneInfo{id(1), 1, 1, "zsh", "/tmp/work", true, true, 2},
          ipc::PaneInfo{std::nullopt, 1, 2, "", std::nullopt, false, false, 0}};
}

// Answers the two requests that an up-to-date `list` makes and gives nothing for other commands.
// The lists are taken by value so that each call can move its own copy into the answer: one `list`
// asks twice, and a test that runs it again needs the panes unchanged.
std::optional<ipc::AppAnswer> panes_and_agents(const ipc::AppCommand& command,
                                               std::vector<ipc::PaneInfo> panes,
                                               std::vector<ipc::AgentInfo> agents) {
  if (std::holds_alternative<cmd::ListPanes>(command)) return ans::Panes{std::move(panes)};
  if (std::holds_alternative<cmd::ListAgents>(command)) return ans::Agents{std::move(agents)};
  return std::nullopt;
}

// An agent is joined to its pane by session ID: the agent of id(1) ends the first row, and the
// pane that is still starting, with no ID to match, gets no agent text.
TEST(List, TableShowsPanesWithTheirAgents) {
  Sandbox sandbox;
  // The first argument is the highest protocol version this coordinator offers; 36 is also the
  // highest that the client speaks, so no command is held back as too new.
  FakeCoordinator coordinator(
      36, answering([](const ipc::AppCommand& command) {
        return panes_and_agents(
            command, two_panes(),
            {ipc::AgentInfo{id(1), ipc::AgentState::Working, std::nullopt, 40, "a", "b", "c"}});
      }));
  const auto result = sandbox.run({"list"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "PANE              WIN  TAB  TITLE  FOLDER\n"
            "0000000000000001    1    1  zsh    /tmp/work  focused  2 unread  working, 40%\n"
            "(starting)          1    2         -\n");
  // The order matters as well as the content: panes are asked for first, then agents.
  EXPECT_EQ(asked(coordinator),
            (std::vector<ipc::AppCommand>{cmd::ListPanes{}, cmd::ListAgents{}}));
  // Panes and agents come on one connection.
  EXPECT_EQ(coordinator.connections(), 1u);
}

// Fields without a value stay empty instead of being dropped, so a script can split on tabs and
// count on the positions. The starting pane's line still has seven tabs, thus eight fields, though
// only window, tab and unread count are filled in.
TEST(List, PlainLinesHaveEightFieldsAndWholeTitles) {
  Sandbox sandbox;
  const std::string long_title(40, 't');
  auto panes = two_panes();
  panes.push_back(ipc::PaneInfo{id(0xabc), 2, 3, long_title, "/x", false, true, 0});
  FakeCoordinator coordinator(
      36, answering([&](const ipc::AppCommand& command) {
        return panes_and_agents(
            command, panes,
            {ipc::AgentInfo{id(1), ipc::AgentState::Working, std::nullopt, 40, {}, {}, {}},
             ipc::AgentInfo{
                 id(0xabc), ipc::AgentState::Blocked, ipc::AgentNeed::Answer, {}, {}, {}, {}}});
      }));
  // The option given twice means the same as given once.
  auto result = sandbox.run({"list", "--plain", "--plain"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "0000000000000001\t1\t1\tzsh\t/tmp/work\tfocused\t2\tworking\n"
            "\t1\t2\t\t\t\t0\t\n"
            "0000000000000abc\t2\t3\t" +
                long_title + "\t/x\tvisible\t0\tblocked\n");
  // The table cuts the title to 32 characters and widens its column to that.
  result = sandbox.run({"list"});
  // Pads a cell to the width of the title column. The text must not be longer than 32 characters:
  // the subtraction is unsigned and would wrap to a huge count.
  const auto in32 = [](std::string text) { return text + std::string(32 - text.size(), ' '); };
  EXPECT_EQ(result.out, "PANE              WIN  TAB  " + in32("TITLE") + "  FOLDER\n" +
                            "0000000000000001    1    1  " + in32("zsh") +
                            "  /tmp/work  focused  2 unread  working, 40%\n" +
                            "(starting)          1    2  " + in32("") + "  -\n" +
                            "0000000000000abc    2    3  " + std::string(32, 't') +
                            "  /x  visible  needs an answer\n");
}

// No panes isn't an error in either form. The table keeps its header, while the plain form prints
// nothing at all, so a script that reads it line by line sees no records.
TEST(List, NoPanesGiveTheHeaderOrNothing) {
  Sandbox sandbox;
  FakeCoordinator coordinator(36, answering([](const ipc::AppCommand& command) {
                                return panes_and_agents(command, {}, {});
                              }));
  EXPECT_EQ(sandbox.run({"list"}).out, "PANE              WIN  TAB  TITLE  FOLDER\n");
  const auto plain = sandbox.run({"list", "--plain"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, "");
}

// The older answer carries just a state, so the row says "needs input" where the newer one, which
// also says what the agent needs, gives "needs an answer".
TEST(List, OlderCoordinatorGivesAgentStatesInstead) {
  Sandbox sandbox;
  // Version 21 to 25 knows ListAgentStates but not ListAgents (26).
  FakeCoordinator coordinator(
      21, answering([](const ipc::AppCommand& command) -> std::optional<ipc::AppAnswer> {
        if (std::holds_alternative<cmd::ListPanes>(command))
          return ans::Panes{{ipc::PaneInfo{id(7), 1, 1, "sh", "/", false, false, 0}}};
        // An agent request other than this one gets no answer here, so the row can have its state
        // only if the client picked the request that fits version 21.
        if (std::holds_alternative<cmd::ListAgentStates>(command))
          return ans::AgentStates{{{id(7), ipc::LegacyAgentState::Blocked}}};
        return std::nullopt;
      }));
  const auto result = sandbox.run({"list"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "PANE              WIN  TAB  TITLE  FOLDER\n"
            "0000000000000007    1    1  sh     /  needs input\n");
  EXPECT_EQ(asked(coordinator),
            (std::vector<ipc::AppCommand>{cmd::ListPanes{}, cmd::ListAgentStates{}}));
  // The agreed version was known before agents were asked for: the request
  // the coordinator is too old for is never sent, and the connection stays.
  EXPECT_EQ(coordinator.connections(), 1u);
}

// Agent states are an extra to the list: when they can't be had, the pane is still printed, with
// its eighth field empty, and the status is 0. A failed request for the panes themselves does end
// in an error, as a later test checks.
TEST(List, AgentRequestsThatFailNeverFailTheList) {
  Sandbox sandbox;
  FakeCoordinator coordinator(
      36, answering([](const ipc::AppCommand& command) -> std::optional<ipc::AppAnswer> {
        if (std::holds_alternative<cmd::ListPanes>(command))
          return ans::Panes{{ipc::PaneInfo{id(7), 1, 1, "sh", "/", false, false, 0}}};
        // Both agent requests fail, so the client's second try with the older one is seen too,
        // before it gives up on agents.
        return ans::Failed{"not now"};
      }));
  const auto result = sandbox.run({"list", "--plain"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "0000000000000007\t1\t1\tsh\t/\t\t0\t\n");
  EXPECT_EQ(asked(coordinator), (std::vector<ipc::AppCommand>{cmd::ListPanes{}, cmd::ListAgents{},
                                                              cmd::ListAgentStates{}}));
  EXPECT_EQ(coordinator.connections(), 1u);
}

// Each run must send exactly the command in its case. The pane comes from --pane, or else from
// MARLINTH_SESSION; a new tab can do without either, and then names no pane.
TEST(PaneCommands, SendTheCommandTheirOptionsDescribe) {
  Sandbox sandbox;
  const std::string work = sandbox.root() + "/work";
  // A folder must be there to be asked for.
  const std::string a = work + "/a", b = work + "/b", c = work + "/c";
  // This makes one level only, so the sandbox's work folder has to be there already.
  for (const auto& folder : {a, b, c}) std::filesystem::create_directory(folder);
  FakeCoordinator coordinator(
      36, answering([](const ipc::AppCommand& command) -> std::optional<ipc::AppAnswer> {
        if (std::holds_alternative<cmd::Focus>(command)) return ans::Done{};
        return ans::PaneOpened{id(31)};
      }));
  using ipc::LaunchSpec;
  struct Case {
    std::vector<std::string> args;
    Env env;
    ipc::AppCommand command;
    std::string out;
  };
  const std::string opened = "000000000000001f\n";
  // The last --cwd or --pane wins, as in 9 then 1F giving 0x1f, but --down holds even when --right
  // follows it. Words after `--` belong to the program, so the --down there is an argument of vim
  // and the split stays to the right. A split with --shell sends a folder only when --cwd names
  // one; the other splits and the new tabs send the folder the client runs in.
  const std::vector<Case> cases{
      {{"split", "--pane", "1", "--down", "--right"},
       {},
       cmd::SplitPane{LaunchSpec{{}, {}, work}, id(1), true},
       opened},
      {{"split", "--right", "--pane", "0000000000000001"},
       {},
       cmd::SplitPane{LaunchSpec{{}, {}, work}, id(1), false},
       opened},
      {{"split", "--cwd", a, "--cwd", b, "--", "vim", "--down"},
       {{"MARLINTH_SESSION", "2"}},
       cmd::SplitPane{LaunchSpec{"vim", {"--down"}, b}, id(2), false},
       opened},
      {{"split", "--pane", "+1", "--shell", "zsh"},
       {},
       cmd::SplitPaneWithShell{"zsh", id(1), false, std::nullopt},
       opened},
      {{"split", "--pane", "1", "--shell", "zsh", "--cwd", c},
       {},
       cmd::SplitPaneWithShell{"zsh", id(1), false, c},
       opened},
      {{"new-tab", "--", "vim", "-n"},
       {},
       cmd::NewTab{LaunchSpec{"vim", {"-n"}, work}, std::nullopt},
       opened},
      {{"new-tab"},
       {{"MARLINTH_SESSION", "2"}},
       cmd::NewTab{LaunchSpec{{}, {}, work}, id(2)},
       opened},
      {{"new-tab", "--pane", "3"},
       {{"MARLINTH_SESSION", "2"}},
       cmd::NewTab{LaunchSpec{{}, {}, work}, id(3)},
       opened},
      {{"new-tab", "--shell", "zsh"}, {}, cmd::NewTabWithShell{"zsh", std::nullopt, work}, opened},
      {{"focus", "--pane", "9", "--pane", "1F"}, {}, cmd::Focus{id(0x1f)}, ""},
      {{"focus"}, {{"MARLINTH_SESSION", "0000000000000004"}}, cmd::Focus{id(4)}, ""},
      // The open action inside a pane: a tab beside it, in this folder, even without a desktop.
      {{}, {{"MARLINTH_SESSION", "5"}}, cmd::NewTab{LaunchSpec{{}, {}, work}, id(5)}, ""},
  };
  // One coordinator serves all cases and its commands add up, so the total must grow by exactly
  // one per run. That catches a command sent twice as well as one not sent.
  size_t count = 0;
  for (const auto& c : cases) {
    const auto result = sandbox.run(c.args, RunOptions().with_env(c.env));
    const std::string name = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(result.err, "") << name;
    EXPECT_EQ(result.status, 0) << name;
    EXPECT_EQ(result.out, c.out) << name;
    const auto commands = asked(coordinator);
    // Stops the test on a wrong count, because back() on an empty list would be undefined.
    ASSERT_EQ(commands.size(), ++count) << name;
    EXPECT_EQ(commands.back(), c.command) << name;
  }
}

// A reply has two layers: the coordinator's own, and inside Answered, the application's. The error
// names the layer that gave the wrong kind of answer, while a Failed from either layer is shown by
// its own text alone.
TEST(PaneCommands, AnswersOtherThanTheOneAskedForAreErrors) {
  Sandbox sandbox;
  struct Case {
    std::vector<std::string> args;
    ipc::CoordinatorReply reply;
    std::string err;
  };
  const std::vector<Case> cases{
      {{"new-tab"}, ipc::reply::Done{}, "the coordinator answered something else"},
      {{"new-tab"}, ipc::reply::Answered{ans::Done{}}, "Marlinth answered something else"},
      {{"list"}, ipc::reply::Answered{ans::PaneOpened{id(1)}}, "Marlinth answered something else"},
      {{"focus", "--pane", "1"},
       ipc::reply::Answered{ans::PaneOpened{id(1)}},
       "Marlinth answered something else"},
      // Texts from the peer reach the terminal with their control characters escaped.
      {{"split", "--pane", "1"},
       ipc::reply::Failed{"no pane\x1b[2J\nhere"},
       "no pane\\u{1b}[2J\\nhere"},
      {{"focus", "--pane", "1"}, ipc::reply::Answered{ans::Failed{"gone\x07"}}, "gone\\u{7}"},
      {{"list"},
       ipc::reply::Answered{ans::Failed{"Marlinth isn't open; open it, and try again"}},
       "Marlinth isn't open; open it, and try again"},
  };
  for (const auto& c : cases) {
    // Each case has its own coordinator, which ends with the loop's turn, before the next one
    // starts in the same sandbox. It holds the case by reference, and the case outlives it.
    FakeCoordinator coordinator(
        36, [&](const ipc::CoordinatorRequest&) { return std::optional(c.reply); });
    const auto result = sandbox.run(c.args);
    EXPECT_EQ(result.status, 2) << c.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "marlinth: " + c.err + "\n");
  }
}

// The cases sit on both sides of each limit: commands with --shell need version 9, and focus needs
// version 8. Too old a version gives status 2 and one common text, whichever command was run.
TEST(PaneCommands, OlderCoordinatorIsToldBeforeAnythingIsSent) {
  Sandbox sandbox;
  const std::string too_old =
      "marlinth: the running Marlinth is from an older version; quit and reopen it\n";
  struct Case {
    uint16_t version;
    std::vector<std::string> args;
    bool sent;
  };
  const std::vector<Case> cases{
      {8, {"new-tab", "--shell", "zsh"}, false},
      {8, {"split", "--pane", "1", "--shell", "zsh"}, false},
      {9, {"new-tab", "--shell", "zsh"}, true},
      {7, {"focus", "--pane", "1"}, false},
      {8, {"focus", "--pane", "1"}, true},
  };
  for (const auto& c : cases) {
    FakeCoordinator coordinator(
        c.version, answering([](const ipc::AppCommand& command) -> std::optional<ipc::AppAnswer> {
          if (std::holds_alternative<cmd::Focus>(command)) return ans::Done{};
          return ans::PaneOpened{id(1)};
        }));
    const auto result = sandbox.run(c.args);
    EXPECT_EQ(result.status, c.sent ? 0 : 2) << c.version << " " << c.args[0];
    EXPECT_EQ(result.err, c.sent ? "" : too_old);
    // The version is agreed in the hello, which isn't counted here, so a refused command leaves
    // the count at 0.
    EXPECT_EQ(coordinator.requests().size(), c.sent ? 1u : 0u);
  }
}

// Only a peer of another user is told that it is one: a hello that fails
// otherwise says what happened.
TEST(PaneCommands, AFailedHelloSaysWhatHappened) {
  Sandbox sandbox;
  // Offering no version at all refuses every client.
  FakeCoordinator coordinator(0, [](const ipc::CoordinatorRequest&) { return std::nullopt; });
  const auto result = sandbox.run({"list"});
  EXPECT_EQ(result.status, 2);
  // The highest version of 0 makes the coordinator's range "1 to 0", which is empty and can't
  // overlap the client's 1 to 36.
  EXPECT_EQ(result.err,
            "marlinth: Marlinth's coordinator didn't take the connection (marlinthd 0.9.14 speaks "
            "protocol versions 1 to 0, but this build speaks 1 to 36; update the older one)\n");
}

}  // namespace
}  // namespace marlinth::cli::testing
