// The application link through a real coordinator and the fake app:
// linking, forwarded commands answered or left unanswered, and the link's end.

#include <gtest/gtest.h>

#include <future>

#include "daemon/harness.hpp"
#include "ipc/client.hpp"

namespace marlinth::daemon::testing {
namespace {

// Throws on a missing or failed reply, so that a test stops with the coordinator's own message. A
// refusal by the app travels inside Answered and is returned like any other answer, for the caller
// to look at.
ipc::AppAnswer answered(const std::optional<ipc::CoordinatorReply>& reply) {
  if (!reply) throw std::runtime_error("no reply");
  if (const auto* failed = std::get_if<ipc::reply::Failed>(&*reply))
    throw std::runtime_error(failed->message);
  return std::get<ipc::reply::Answered>(*reply).answer;
}

// Unwraps the second layer, where the app's own refusal sits. NewTab and SplitPane both answer
// with PaneOpened, whose id names the pane in later commands.
ipc::SessionId opened(const ipc::AppAnswer& answer) {
  if (const auto* failed = std::get_if<ipc::app_answer::Failed>(&answer))
    throw std::runtime_error(failed->message);
  return std::get<ipc::app_answer::PaneOpened>(answer).pane;
}

// Asks the app afresh on each call, so a test can poll it while the app is still acting.
std::vector<ipc::PaneInfo> panes(const ipc::Endpoint& endpoint) {
  return std::get<ipc::app_answer::Panes>(
             answered(ask(endpoint, ipc::request::AskApp{ipc::app_command::ListPanes{}})))
      .panes;
}

TEST(AppLink, ForwardedCommandsStartAndListRealSessions) {
  Sandbox sandbox;
  auto coordinator = sandbox.start_coordinator();
  auto app = sandbox.start_fake_app();
  const auto endpoint = sandbox.coordinator_endpoint();

  const ipc::SessionId tab = opened(answered(ask(
      endpoint, ipc::request::AskApp{ipc::app_command::NewTab{ipc::LaunchSpec{}, std::nullopt}})));
  const ipc::SessionId split =
      opened(answered(ask(endpoint, ipc::request::AskApp{ipc::app_command::SplitPane{
                                        ipc::LaunchSpec{"/bin/cat", {}, "/tmp"}, tab, true}})));
  // Focus is put on the first pane explicitly, so the `focused` flags below don't depend on where
  // a split leaves it.
  ASSERT_TRUE(std::holds_alternative<ipc::app_answer::Done>(
      answered(ask(endpoint, ipc::request::AskApp{ipc::app_command::Focus{tab}}))));

  const auto listed = panes(endpoint);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].pane, tab);
  EXPECT_TRUE(listed[0].focused);
  EXPECT_EQ(listed[1].pane, split);
  // A split joins the tab of the pane it names, so both entries carry the same tab.
  EXPECT_EQ(listed[1].tab, listed[0].tab);
  EXPECT_EQ(listed[1].title, "/bin/cat");
  EXPECT_FALSE(listed[1].focused);

  // The panes are real sessions of this coordinator.
  const auto sessions = list_sessions(endpoint);
  ASSERT_EQ(sessions.size(), 2u);
  // The order of the session list is not relied on: either id may come first.
  for (const auto& session : sessions) EXPECT_TRUE(session.id == tab || session.id == split);

  // What the app refuses comes back as its own answer.
  auto unknown =
      answered(ask(endpoint, ipc::request::AskApp{ipc::app_command::Focus{ipc::SessionId{7}}}));
  ASSERT_TRUE(std::holds_alternative<ipc::app_answer::Failed>(unknown));
  // The id is padded with zeros to 16 digits.
  EXPECT_EQ(std::get<ipc::app_answer::Failed>(unknown).message, "no pane 0000000000000007");
}

TEST(AppLink, OneLinkAtATimeAndANewOneAfterItEnds) {
  Sandbox sandbox;
  auto coordinator = sandbox.start_coordinator();
  const auto endpoint = sandbox.coordinator_endpoint();
  // With no app linked, both ways to reach it are refused: the one that waits for an answer and
  // the one that doesn't.
  EXPECT_EQ(failure_text(ask(endpoint, ipc::request::AskApp{ipc::app_command::ListPanes{}})),
            "Marlinth isn't open; open it, and try again");
  EXPECT_EQ(failure_text(ask(endpoint, ipc::request::OpenInApp{ipc::LaunchSpec{}})),
            "Marlinth isn't open; open it, and try again");

  {
    // `app` lives in this block alone, since its destruction is what ends the link for the second
    // half of the test.
    auto app = sandbox.start_fake_app();
    auto client = ipc::Client::open(endpoint, "marlinth-cli");
    ASSERT_TRUE(client);
    // A second LinkApp is turned down with a reply of its own kind and the connection stays open,
    // which lets the next request go out on the same client.
    ASSERT_TRUE(client->send(ipc::CoordinatorRequest(ipc::request::LinkApp{})));
    auto second = client->receive<ipc::CoordinatorReply>(kPatience);
    ASSERT_TRUE(second && std::holds_alternative<ipc::reply::AppAlreadyLinked>(*second));
    // Still an ordinary control connection.
    ASSERT_TRUE(client->send(ipc::CoordinatorRequest(ipc::request::GetLayout{})));
    auto layout = client->receive<ipc::CoordinatorReply>(kPatience);
    EXPECT_TRUE(layout && std::holds_alternative<ipc::reply::Layout>(*layout));

    // OpenInApp does not wait for the app; the pane shows up once it acted.
    auto open =
        ask(endpoint, ipc::request::OpenInApp{ipc::LaunchSpec{"/bin/cat", {}, std::nullopt}});
    ASSERT_TRUE(open && std::holds_alternative<ipc::reply::Done>(*open));
    EXPECT_TRUE(wait_for(
        "the opened pane to be listed", [&] { return panes(endpoint).size() == 1; }, kPatience,
        kAskPause));
  }  // the app is killed: its link ends

  // The coordinator notices the end of the link in its own time, and an app started before that
  // could be turned down as a second one. The log line is the sign that the place is free.
  EXPECT_TRUE(wait_for("the log to tell that the GUI disconnected", [&] {
    return sandbox.log_text().find("the GUI disconnected") != std::string::npos;
  }));
  auto app = sandbox.start_fake_app();
  // The list is empty although the earlier app had opened a pane: it tells what the newly linked
  // app shows, not what was opened before.
  EXPECT_TRUE(panes(endpoint).empty());
}

// The link can't take a command back, so one that changes something says it
// may still take effect: a script that took the timeout for a failure would
// open a second tab.
TEST(AppLink, UnansweredCommandTimesOut) {
  Sandbox sandbox;
  auto coordinator = sandbox.start_coordinator();
  auto app = sandbox.start_fake_app({"--ignore-asks"});
  namespace cmd = ipc::app_command;
  // No session has this id, which doesn't matter here: the app leaves every ask unanswered, so the
  // id does not decide the outcome.
  const ipc::SessionId pane{7};
  const ipc::LaunchSpec shell{std::nullopt, {}, std::nullopt};
  struct Case {
    ipc::AppCommand command;
    std::string text;
  };
  // ListPanes and ReadOutput change nothing, so their text stops at the missing answer. The others
  // go on to name what may still happen, with one wording for a new tab, one for a new pane, and
  // one each for Focus and RunCommand.
  const std::vector<Case> cases{
      {cmd::ListPanes{}, "Marlinth didn't answer"},
      {cmd::NewTab{shell, std::nullopt}, "Marlinth didn't answer in time; the tab may still open"},
      {cmd::NewTabWithShell{"bash", std::nullopt, std::nullopt},
       "Marlinth didn't answer in time; the tab may still open"},
      {cmd::SplitPane{shell, pane, true},
       "Marlinth didn't answer in time; the pane may still open"},
      {cmd::SplitPaneWithShell{"bash", pane, false, std::nullopt},
       "Marlinth didn't answer in time; the pane may still open"},
      {cmd::Focus{pane}, "Marlinth didn't answer in time; the pane may still come forward"},
      {cmd::RunCommand{pane, "make", ""},
       "Marlinth didn't answer in time; it may still ask to run the command"},
      {cmd::ReadOutput{pane, 1}, "Marlinth didn't answer"},
  };
  // All at once: each waits out the coordinator's whole patience.
  std::vector<std::future<std::string>> waiting;
  for (const Case& c : cases) {
    // std::launch::async matters: a deferred task would run only at its get(), and the waits would
    // add up one after another. Each task holds its own copy of the command. The sandbox is held
    // by reference, which works because `waiting` is declared later and so is destroyed first, and
    // these futures join their threads on destruction.
    waiting.push_back(std::async(std::launch::async, [&sandbox, command = c.command] {
      return failure_text(ask(sandbox.coordinator_endpoint(), ipc::request::AskApp{command}));
    }));
  }
  // Results are taken in the order of the cases, whichever task ends first, so the index printed
  // on a mismatch is the row of the table.
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(waiting[i].get(), cases[i].text) << i;
  // A late answer is accepted and dropped.
  auto late =
      ask(sandbox.coordinator_endpoint(), ipc::request::AppAnswered{1, ipc::app_answer::Done{}});
  // The app gets an ordinary Done, so being late is no error on its side.
  EXPECT_TRUE(late && std::holds_alternative<ipc::reply::Done>(*late));
}

TEST(Layout, SavedLayoutIsReturned) {
  Sandbox sandbox;
  auto coordinator = sandbox.start_coordinator();
  const auto endpoint = sandbox.coordinator_endpoint();
  // Before anything is saved the reply is a default Workspace, not a failure.
  auto empty = ask(endpoint, ipc::request::GetLayout{});
  ASSERT_TRUE(empty);
  EXPECT_EQ(std::get<ipc::reply::Layout>(*empty).workspace, ipc::layout::Workspace{});

  ipc::layout::Workspace workspace;
  workspace.active = "main";
  // One window with one tab and one pane fills each level of the nesting, so the comparison after
  // reading back reaches down to the pane's session and folder.
  workspace.windows.push_back(ipc::layout::WindowLayout{});
  workspace.windows[0].tabs.push_back(ipc::layout::TabLayout{});
  workspace.windows[0].tabs[0].panes.push_back(
      ipc::layout::PaneLayout{{3}, ipc::SessionId{0x42}, "/tmp"});
  auto saved = ask(endpoint, ipc::request::SaveLayout{workspace});
  ASSERT_TRUE(saved && std::holds_alternative<ipc::reply::Done>(*saved));
  auto read = ask(endpoint, ipc::request::GetLayout{});
  ASSERT_TRUE(read);
  EXPECT_EQ(std::get<ipc::reply::Layout>(*read).workspace, workspace);

  // Remote panes are saved and read with a pair of requests of their own, apart from SaveLayout
  // and GetLayout.
  std::vector<ipc::layout::RemotePane> remote{{{1}, "box", ipc::SessionId{9}, "/srv"}};
  auto saved_remote = ask(endpoint, ipc::request::SaveRemotePanes{remote});
  ASSERT_TRUE(saved_remote && std::holds_alternative<ipc::reply::Done>(*saved_remote));
  auto read_remote = ask(endpoint, ipc::request::GetRemotePanes{});
  ASSERT_TRUE(read_remote);
  EXPECT_EQ(std::get<ipc::reply::RemotePanes>(*read_remote).panes, remote);
}

}  // namespace
}  // namespace marlinth::daemon::testing
