// Forwarded commands from several clients at once: each gets its own id and
// the answer sent for that id, whatever the order the application answers in.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "daemon/harness.hpp"
#include "ipc/hello.hpp"

namespace marlinth::daemon::testing {
namespace {

TEST(AskOrder, AnswersReachTheirOwnAskersInAnyOrder) {
  Sandbox sandbox;
  auto coordinator = sandbox.start_coordinator();
  const auto endpoint = sandbox.coordinator_endpoint();
  ipc::Connection app = link_bare_app(endpoint, ipc::PROTOCOL_NEWEST);

  const std::vector<ipc::SessionId> panes = {ipc::SessionId{1}, ipc::SessionId{2}};
  std::vector<std::optional<ipc::CoordinatorReply>> replies(panes.size());
  std::vector<std::jthread> askers;  // joined also when an assertion ends the test early
  for (size_t i = 0; i < panes.size(); ++i) {
    askers.emplace_back([&, i] {
      replies[i] = ask(endpoint, ipc::request::AskApp{ipc::app_command::Focus{panes[i]}});
    });
  }
  // Both Asks arrive whole, with consecutive ids; the askers race, so either may come first.
  std::vector<ipc::app_message::Ask> asked;
  for (size_t i = 0; i < panes.size(); ++i) {
    auto message = ipc::read_app_message(app.reader);
    ASSERT_TRUE(message);
    asked.push_back(std::get<ipc::app_message::Ask>(*message));
  }
  std::ranges::sort(asked, {}, &ipc::app_message::Ask::ask_id);
  EXPECT_EQ(asked[0].ask_id + 1, asked[1].ask_id);
  // Answer the later one first; each answer names the pane it was asked about.
  for (auto it = asked.rbegin(); it != asked.rend(); ++it) {
    const auto pane = std::get<ipc::app_command::Focus>(it->command).pane;
    auto done =
        ask(endpoint, ipc::request::AppAnswered{it->ask_id, ipc::app_answer::PaneOpened{pane}});
    ASSERT_TRUE(done && std::holds_alternative<ipc::reply::Done>(*done));
  }
  for (auto& asker : askers) asker.join();
  for (size_t i = 0; i < panes.size(); ++i) {
    ASSERT_TRUE(replies[i] && std::holds_alternative<ipc::reply::Answered>(*replies[i]));
    EXPECT_EQ(std::get<ipc::reply::Answered>(*replies[i]).answer,
              ipc::AppAnswer(ipc::app_answer::PaneOpened{panes[i]}));
  }
}

}  // namespace
}  // namespace marlinth::daemon::testing
