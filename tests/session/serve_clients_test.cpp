// What each client of a served session gets: its first events by protocol
// version, whose size the terminal follows, and updates on request only
// once it asks for them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "session_client_support.hpp"
#include "support/case_name.hpp"
#include "wait_for.hpp"

namespace marlinth::session::testing {
namespace {

using test_support::PrintTo;

namespace event = ipc::session::event;
namespace request = ipc::session::request;

size_t count_of(const TestClient& client, bool (*wanted)(const ipc::session::SessionEvent&)) {
  return static_cast<size_t>(std::ranges::count_if(client.events(), wanted));
}

struct FirstEventsCase {
  const char* name;
  uint16_t version;
  bool shell_id;
  bool notifications;
};

class ServeFirstEvents : public ::testing::TestWithParam<FirstEventsCase> {};

TEST_P(ServeFirstEvents, ComeBeforeTheFirstUpdateAsTheVersionAllows) {
  const FirstEventsCase& test = GetParam();
  ServeOptions options;
  options.serve_args = {"--shell-id", "bash-test"};
  auto served = ServedSession::start(options);
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path(), 1, test.version);
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->wait_for(is<event::Update>));
  EXPECT_EQ(count_of(*client, is<event::ShellId>), test.shell_id ? 1u : 0u);
  EXPECT_EQ(count_of(*client, is<event::Notifications>), test.notifications ? 1u : 0u);
  if (test.shell_id) {
    auto found = std::ranges::find_if(client->events(), is<event::ShellId>);
    EXPECT_EQ(std::get<event::ShellId>(*found).shell_id, "bash-test");
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, ServeFirstEvents,
                         ::testing::Values(FirstEventsCase{"v5", 5, false, false},
                                           FirstEventsCase{"v7", 7, false, true},
                                           FirstEventsCase{"v36", 36, true, true}),
                         test_support::CaseName());

std::optional<bool> last_size_not_followed(const TestClient& client) {
  std::optional<bool> last;
  for (const auto& seen : client.events())
    if (const auto* flag = std::get_if<event::SizeNotFollowed>(&seen)) last = flag->not_followed;
  return last;
}

TEST(ServeSize, TheMostRecentlyActiveClientWithASizeIsFollowed) {
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  auto first = TestClient::connect(served->socket_path());
  auto second = TestClient::connect(served->socket_path());
  ASSERT_TRUE(first && second);
  auto has_size = [](TestClient& client, uint16_t rows, uint16_t cols) {
    return client
        .wait_for([&](const ipc::session::SessionEvent& e) {
          return is<event::Update>(e) && client.shown()->screen.size.rows == rows &&
                 client.shown()->screen.size.cols == cols;
        })
        .has_value();
  };
  auto told = [](TestClient& client, bool not_followed) {
    if (last_size_not_followed(client) == not_followed) return true;
    return client
        .wait_for([&](const ipc::session::SessionEvent&) {
          return last_size_not_followed(client) == not_followed;
        })
        .has_value();
  };

  ASSERT_TRUE(first->send(request::Resize{{30, 100, 0, 0}}));
  EXPECT_TRUE(has_size(*first, 30, 100));
  ASSERT_TRUE(second->send(request::Resize{{40, 120, 0, 0}}));
  EXPECT_TRUE(has_size(*second, 40, 120));
  EXPECT_TRUE(told(*first, true));

  // Typing makes the first client the active one again.
  ASSERT_TRUE(first->type_line("echo back-$((5*5))"));
  EXPECT_TRUE(has_size(*first, 30, 100));
  EXPECT_TRUE(told(*first, false));
  EXPECT_TRUE(told(*second, true));
  EXPECT_TRUE(first->wait_for_text("back-25"));
}

TEST(ServeUpdateFlow, AClientThatAsksGetsOneUpdatePerRequest) {
  ServeOptions options;
  options.env = {{"PS1", "ready> "}};
  auto served = ServedSession::start(options);
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  // Let the prompt settle, so no unasked update is still on its way: bash
  // writes it in one piece and then waits.
  ASSERT_TRUE(client->wait_for_text("ready>")) << client->screen_text();
  while (client->next(TestClock::now() + std::chrono::milliseconds(500))) {
  }
  auto updates_within = [&](std::chrono::milliseconds quiet) {
    const size_t before = count_of(*client, is<event::Update>);
    const auto deadline = TestClock::now() + quiet;
    while (client->next(deadline)) {
    }
    return count_of(*client, is<event::Update>) - before;
  };

  ASSERT_TRUE(client->send(request::RequestUpdate{}));
  ASSERT_TRUE(client->type_line("echo asked-$((8*8))"));
  // The typing and its output change the screen many times: one update, and
  // nothing more until the client asks again.
  ASSERT_TRUE(client->wait_for(is<event::Update>));
  EXPECT_EQ(updates_within(std::chrono::seconds(1)), 0u);
  // Each further request brings what changed since, if anything did, in one
  // update.
  EXPECT_TRUE(test_support::wait_for("asked-64 to show", [&] {
    EXPECT_TRUE(client->send(request::RequestUpdate{}));
    EXPECT_LE(updates_within(std::chrono::seconds(1)), 1u);
    return client->screen_text().find("asked-64") != std::string::npos;
  })) << client->screen_text();
}

}  // namespace
}  // namespace marlinth::session::testing
