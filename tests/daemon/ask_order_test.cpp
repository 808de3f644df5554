// Forwarded commands from several clients at once: each gets its own id and
// the answer sent for that id, whatever the order the application answers in.
// Commands one client sends together: those that only read reach the
// application together, and every reply comes in the order asked.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

#include "daemon/harness.hpp"
#include "ipc/client.hpp"
#include "ipc/hello.hpp"
#include "ipc/protocol/requests.hpp"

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

// Frames gathered in memory, to be written to a socket in one go.
class GatheredFrames final : public ipc::ByteWriter {
 public:
  std::expected<void, ipc::IoError> write_all(std::span<const uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return {};
  }
  std::span<const uint8_t> bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

ipc::app_message::Ask next_ask(ipc::Connection& app) {
  auto message = ipc::read_app_message(app.reader);
  if (!message) throw std::runtime_error("the application was asked nothing");
  return std::get<ipc::app_message::Ask>(*message);
}

void answer(const ipc::Endpoint& endpoint, uint64_t ask_id, ipc::AppAnswer answer) {
  auto done = ask(endpoint, ipc::request::AppAnswered{ask_id, std::move(answer)});
  ASSERT_TRUE(done && std::holds_alternative<ipc::reply::Done>(*done));
}

TEST(AskOrder, ReadingAsksSentTogetherReachTheAppTogetherAndAreRepliedInOrder) {
  namespace cmd = ipc::app_command;
  Sandbox sandbox;
  auto coordinator = sandbox.start_coordinator();
  const auto endpoint = sandbox.coordinator_endpoint();
  ipc::Connection app = link_bare_app(endpoint, ipc::PROTOCOL_NEWEST);
  auto client = ipc::Client::open(endpoint, "marlinth-cli");
  ASSERT_TRUE(client);

  // Two asks that only read, then one that changes something, in one write.
  GatheredFrames frames;
  for (const ipc::AppCommand& command :
       {ipc::AppCommand(cmd::ListPanes{}), ipc::AppCommand(cmd::ListAgents{}),
        ipc::AppCommand(cmd::Focus{ipc::SessionId{3}})})
    ASSERT_TRUE(ipc::send_request(frames, ipc::request::AskApp{command}));
  ASSERT_TRUE(client->connection().writer.write_all(frames.bytes()));

  // Both reading asks are with the application before either is answered;
  // it answers the later one first.
  const auto panes = next_ask(app);
  const auto agents = next_ask(app);
  EXPECT_TRUE(std::holds_alternative<cmd::ListPanes>(panes.command));
  EXPECT_TRUE(std::holds_alternative<cmd::ListAgents>(agents.command));
  answer(endpoint, agents.ask_id, ipc::app_answer::Failed{"agents"});
  answer(endpoint, panes.ask_id, ipc::app_answer::Failed{"panes"});
  // The one that changes something is asked once those are replied to.
  const auto focus = next_ask(app);
  EXPECT_EQ(std::get<cmd::Focus>(focus.command).pane, ipc::SessionId{3});
  answer(endpoint, focus.ask_id, ipc::app_answer::Done{});

  for (const ipc::AppAnswer& expected : {ipc::AppAnswer(ipc::app_answer::Failed{"panes"}),
                                         ipc::AppAnswer(ipc::app_answer::Failed{"agents"}),
                                         ipc::AppAnswer(ipc::app_answer::Done{})}) {
    auto reply = client->receive<ipc::CoordinatorReply>(kPatience);
    ASSERT_TRUE(reply && std::holds_alternative<ipc::reply::Answered>(*reply));
    EXPECT_EQ(std::get<ipc::reply::Answered>(*reply).answer, expected);
  }
}

}  // namespace
}  // namespace marlinth::daemon::testing
