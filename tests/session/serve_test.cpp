// `marlinth-session serve` as clients see it: a real host running bash, test
// clients speaking the session protocol over its socket.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "session_client_support.hpp"
#include "support/case_name.hpp"
#include "wait_for.hpp"

namespace marlinth::session::testing {
namespace {

using test_support::PrintTo;

namespace event = ipc::session::event;
namespace request = ipc::session::request;

std::unique_ptr<ServedSession> start_bash(ServeOptions options = {}) {
  auto served = ServedSession::start(options);
  EXPECT_TRUE(served) << "the host did not print ready";
  return served;
}

TestClient connect_to(const ServedSession& served, uint16_t newest = 36) {
  auto client = TestClient::connect(served.socket_path(), 1, newest);
  // Thrown, so the test fails here instead of going on without a client.
  if (!client) throw std::runtime_error("could not connect to " + served.socket_path());
  return std::move(*client);
}

TEST(Serve, TypedTextReachesBashAndItsOutputArrivesInUpdates) {
  auto served = start_bash();
  ASSERT_TRUE(served);
  TestClient client = connect_to(*served);
  // The first update is complete, even before the client asked for any.
  auto first = client.wait_for(is<event::Update>);
  ASSERT_TRUE(first);
  EXPECT_FALSE(std::get<event::Update>(*first).update.base.has_value());

  ASSERT_TRUE(client.type_line("echo typed-$((6*7))"));
  EXPECT_TRUE(client.wait_for_text("typed-42")) << client.screen_text();
}

TEST(Serve, TwoClientsSeeTheSameScreen) {
  auto served = start_bash();
  ASSERT_TRUE(served);
  TestClient first = connect_to(*served);
  TestClient second = connect_to(*served);
  ASSERT_TRUE(first.type_line("echo shared-$((40+2))"));
  ASSERT_TRUE(first.wait_for_text("shared-42"));
  ASSERT_TRUE(second.wait_for_text("shared-42")) << second.screen_text();
  // Both build the same rows once the output has settled.
  ASSERT_TRUE(first.type_line("echo settled-$((1+1))"));
  ASSERT_TRUE(first.wait_for_text("settled-2"));
  ASSERT_TRUE(second.wait_for_text("settled-2"));
  // The prompt may still be on its way: read what came until both agree.
  EXPECT_TRUE(test_support::wait_for(
      "both clients to show the same screen",
      [&] {
        for (TestClient* client : {&first, &second})
          while (client->next(TestClock::now() + std::chrono::milliseconds(100))) {
          }
        return first.screen_text() == second.screen_text();
      }))
      << first.screen_text() << "\n----\n"
      << second.screen_text();
}

TEST(Serve, AClientThatStopsReadingIsDroppedWhileOthersGoOn) {
  auto served = start_bash();
  ASSERT_TRUE(served);
  TestClient reader = connect_to(*served);
  TestClient stalled = connect_to(*served);
  ASSERT_TRUE(reader.wait_for(is<event::Update>));
  ASSERT_TRUE(reader.acknowledge_updates());
  // Named, so the reader hears when the stalled client goes.
  ASSERT_TRUE(reader.send(request::SetClientName{"reader"}));
  ASSERT_TRUE(stalled.send(request::SetClientName{"stalled"}));
  auto viewers_are = [](std::vector<std::string> names) {
    return [names](const ipc::session::SessionEvent& e) {
      const auto* viewers = std::get_if<event::Viewers>(&e);
      return viewers && viewers->names == names;
    };
  };
  ASSERT_TRUE(reader.wait_for(viewers_are({"stalled"})));

  // Numbered lines until the stalled client is gone, so every update brings
  // new rows: the stalled client's socket fills and its writes miss their
  // deadline, while the reading client and the shell go on. The flood lasts
  // as long as that takes, not a fixed time: a slow host sends fewer updates
  // in a second. The lines are nearly as wide as the screen: a client that
  // never acknowledges gets a bounded number of updates, and short rows could
  // leave them all fitting in its socket.
  ASSERT_TRUE(reader.type_line(
      "yes 'the quick brown fox jumps over the lazy dog, again and again and again' | cat -n"));
  EXPECT_TRUE(reader.wait_for(viewers_are({}))) << "the stalled client was kept";
  ASSERT_TRUE(reader.send(request::Text{"\x03"}));
  ASSERT_TRUE(reader.type_line("echo still-here-$((3+4))"));
  EXPECT_TRUE(reader.wait_for_text("still-here-7")) << reader.screen_text();

  // What the stalled client finds once it reads: some events, then the end.
  while (!stalled.ended()) {
    auto event = stalled.next(TestClock::now() + kPatience);
    ASSERT_TRUE(event || stalled.ended()) << "the stalled client was kept";
  }
  EXPECT_FALSE(stalled.screen_text().find("still-here-7") != std::string::npos);
}

// A client that asks for each update and reads steadily, but slower than a
// burst of commands fills its queue with their blocks, stays: its asked-for
// update waits for room instead of ending the connection.
TEST(Serve, AClientReadingSlowlyThroughABurstOfCommandsStays) {
  auto served = start_bash();
  ASSERT_TRUE(served);
  TestClient client = connect_to(*served);
  ASSERT_TRUE(client.wait_for(is<event::Update>));
  ASSERT_TRUE(client.acknowledge_updates());
  // Each command's long text makes its block message big enough for the
  // socket to fill long before the burst ends.
  ASSERT_TRUE(
      client.type_line("long=$(printf '%0600d' 0); for i in $(seq 20000); do "
                       R"(printf '\e]133;A\a$ \e]133;B\a%s %d\n\e]133;C\aline %d\n\e]133;D;0\a' )"
                       R"("$long" "$i" "$i"; done; echo burst-$((6*7)))"));
  while (client.screen_text().find("burst-42") == std::string::npos) {
    auto event = client.next(TestClock::now() + kPatience);
    ASSERT_TRUE(event) << (client.ended() ? "the client was dropped" : "nothing came");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(Serve, ResizeFromTheClientReachesTheProgram) {
  auto served = start_bash();
  ASSERT_TRUE(served);
  TestClient client = connect_to(*served);
  ASSERT_TRUE(client.send(request::Resize{{30, 100, 9, 18}}));
  ASSERT_TRUE(client.type_line("stty size"));
  EXPECT_TRUE(client.wait_for_text("30 100")) << client.screen_text();
  ASSERT_TRUE(client.shown());
  EXPECT_EQ(client.shown()->screen.size.rows, 30);
  EXPECT_EQ(client.shown()->screen.size.cols, 100);
}

TEST(Serve, AClientSizeWithoutRowsGivesTheProgramOneRow) {
  auto served = start_bash();
  ASSERT_TRUE(served);
  TestClient client = connect_to(*served);
  ASSERT_TRUE(client.wait_for(is<event::Update>));
  const auto written = served->home() / "size.txt";
  ASSERT_TRUE(client.send(request::Resize{{0, 100, 0, 0}}));
  ASSERT_TRUE(client.type_line("stty size > size.tmp && mv size.tmp size.txt"));
  ASSERT_TRUE(test_support::wait_for("bash to write size.txt",
                                     [&] { return std::filesystem::exists(written); }));
  ASSERT_TRUE(client.send(request::Resize{{24, 80, 0, 0}}));
  ASSERT_TRUE(client.type_line("cat size.txt"));
  EXPECT_TRUE(client.wait_for_text("1 100")) << client.screen_text();
}

TEST(Serve, DescribeIsAnsweredWithTheHostAndTheProgram) {
  auto served = start_bash();
  ASSERT_TRUE(served);
  TestClient client = connect_to(*served);
  ASSERT_TRUE(client.send(request::Describe{}));
  auto answer = client.wait_for(is<event::Description>);
  ASSERT_TRUE(answer);
  const auto& description = std::get<event::Description>(*answer);
  EXPECT_EQ(description.pid, static_cast<uint32_t>(served->pid()));
  EXPECT_EQ(description.label, "/bin/bash");
}

TEST(Serve, ScrollingUpAndDownReturnsToTheLiveScreen) {
  auto served = start_bash();
  ASSERT_TRUE(served);
  TestClient client = connect_to(*served);
  ASSERT_TRUE(client.type_line("seq 1 200; echo counted-$((9*9))"));
  ASSERT_TRUE(client.wait_for_text("counted-81"));
  auto offset_is = [&](uint32_t offset) {
    return [&client, offset](const ipc::session::SessionEvent& e) {
      return is<event::Update>(e) && client.shown() &&
             client.shown()->screen.scroll_offset == offset;
    };
  };
  ASSERT_TRUE(client.send(request::Scroll{ipc::session::scroll_target::Lines{5}}));
  EXPECT_TRUE(client.wait_for(offset_is(5)));
  ASSERT_TRUE(client.send(request::Scroll{ipc::session::scroll_target::Lines{-5}}));
  EXPECT_TRUE(client.wait_for(offset_is(0)));
}

struct EndCase {
  const char* name;
  bool type_exit;  // else the client sends End
  std::optional<int32_t> code;
};

class ServeEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(ServeEnd, EveryClientGetsExitedAndTheHostEnds) {
  const EndCase& end = GetParam();
  auto served = start_bash();
  ASSERT_TRUE(served);
  TestClient first = connect_to(*served);
  TestClient second = connect_to(*served);
  ASSERT_TRUE(first.wait_for(is<event::Update>));
  ASSERT_TRUE(second.wait_for(is<event::Update>));
  if (end.type_exit)
    ASSERT_TRUE(first.type_line("exit 7"));
  else
    ASSERT_TRUE(first.send(request::End{}));
  for (TestClient* client : {&first, &second}) {
    auto exited = client->wait_for(is<event::Exited>);
    ASSERT_TRUE(exited);
    EXPECT_EQ(std::get<event::Exited>(*exited).exit_code, end.code);
  }
  EXPECT_EQ(served->wait_exit(), 0);
  EXPECT_FALSE(std::filesystem::exists(served->socket_path()));
}

INSTANTIATE_TEST_SUITE_P(Ways, ServeEnd,
                         ::testing::Values(EndCase{"exit_code", true, 7},
                                           EndCase{"hang_up", false, std::nullopt}),
                         test_support::CaseName());

// Output that ends in a lone ESC, which might begin tmux's control-mode
// sequence, is held back for the next piece; when no piece comes, the ESC
// still reaches the terminal. Here it cuts a half-written character short,
// which the terminal then shows as a replacement character.
TEST(Serve, BytesHeldBackAtTheEndOfOutputReachTheTerminal) {
  auto served = serve_script("read go; printf 'held-\\303\\033'");
  ASSERT_TRUE(served);
  TestClient client = connect_to(*served);
  ASSERT_TRUE(client.wait_for(is<event::Update>));
  ASSERT_TRUE(client.type_line("go"));
  ASSERT_TRUE(client.wait_for(is<event::Exited>));
  EXPECT_NE(client.screen_text().find("held-\uFFFD"), std::string::npos) << client.screen_text();
}

TEST(Serve, ADeletedSocketFileIsBoundAgain) {
  auto served = start_bash();
  ASSERT_TRUE(served);
  std::filesystem::remove(served->socket_path());
  // The file is back a moment before the host listens on it: a client that
  // came in between would be refused, so the wait is for a connection.
  std::optional<TestClient> client;
  ASSERT_TRUE(test_support::wait_for("the socket path to take connections again", [&] {
    client = TestClient::connect(served->socket_path());
    return client.has_value();
  }));
  ASSERT_TRUE(client->send(request::Describe{}));
  EXPECT_TRUE(client->wait_for(is<event::Description>));
}

}  // namespace
}  // namespace marlinth::session::testing
