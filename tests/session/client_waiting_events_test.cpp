// Events that find a client's queue full wait in its record: offered again
// each turn in the order they came, for up to a second, without the loop
// ever waiting.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/client_state.hpp"

namespace marlinth::session {
namespace {

namespace event = ipc::session::event;

struct FullClient {
  ClientTable clients;
  EventReceiver queue;
  ClientState& client() { return clients.begin()->second; }
};

// A client at the newest protocol whose queue is already full.
FullClient full_client() {
  auto [sender, receiver] = base::bounded_channel<ipc::session::SessionEvent>(kClientQueueEvents);
  FullClient full{{}, std::move(receiver)};
  full.clients.insert_or_assign(
      ClientId{1},
      ClientState(ClientLink{std::move(sender), std::make_shared<std::atomic<bool>>(false)}, 36));
  while (offer(full.client().link.sender, event::ShellId{"filler"}) == Offered::Queued) {
  }
  return full;
}

// The working folders queued after the filler, in order.
std::vector<std::string> queued_folders(EventReceiver& queue) {
  std::vector<std::string> folders;
  while (auto got = queue.try_receive())
    if (const auto* folder = std::get_if<event::WorkingDirectory>(&*got))
      folders.push_back(folder->path);
  return folders;
}

TEST(ClientWaitingEvents, WaitForRoomAndGoInTheOrderTheyCame) {
  FullClient full = full_client();
  for (const char* path : {"one", "two", "three"})
    send_event(full.client(), event::WorkingDirectory{path, std::nullopt});
  EXPECT_EQ(full.client().waiting.size(), 3u);
  EXPECT_TRUE(events_waiting(full.clients));

  // Room for one: the oldest goes; a new event still waits behind the rest.
  ASSERT_TRUE(full.queue.try_receive());
  offer_waiting_events(full.clients, LoopClock::now());
  send_event(full.client(), event::WorkingDirectory{"four", std::nullopt});
  // A status offered while others wait stays owed, rather than going first.
  EXPECT_FALSE(settle_event(full.client(), event::Progress{std::nullopt}));

  EXPECT_EQ(queued_folders(full.queue), std::vector<std::string>{"one"});
  offer_waiting_events(full.clients, LoopClock::now());
  EXPECT_FALSE(events_waiting(full.clients));
  EXPECT_EQ(queued_folders(full.queue), (std::vector<std::string>{"two", "three", "four"}));
}

TEST(ClientWaitingEvents, AClientThatTakesNothingForASecondLosesThem) {
  FullClient full = full_client();
  send_event(full.client(), event::WorkingDirectory{"old", std::nullopt});
  offer_waiting_events(full.clients, LoopClock::now() + kEventPatience / 2);
  EXPECT_EQ(full.client().waiting.size(), 1u);
  offer_waiting_events(full.clients, LoopClock::now() + kEventPatience);
  EXPECT_FALSE(events_waiting(full.clients));
  // Room again later: nothing stale comes, and new events go at once.
  while (full.queue.try_receive()) {
  }
  send_event(full.client(), event::WorkingDirectory{"new", std::nullopt});
  EXPECT_EQ(queued_folders(full.queue), std::vector<std::string>{"new"});
}

TEST(ClientWaitingEvents, AClientKeepsABoundedNumberWaiting) {
  FullClient full = full_client();
  for (size_t i = 0; i < kWaitingEvents + 5; ++i)
    send_event(full.client(), event::WorkingDirectory{std::to_string(i), std::nullopt});
  EXPECT_EQ(full.client().waiting.size(), kWaitingEvents);
}

TEST(ClientWaitingEvents, AClientWhoseSenderIsGoneKeepsNothing) {
  FullClient full = full_client();
  send_event(full.client(), event::WorkingDirectory{"lost", std::nullopt});
  full.queue.close();
  offer_waiting_events(full.clients, LoopClock::now());
  EXPECT_FALSE(events_waiting(full.clients));
}

}  // namespace
}  // namespace marlinth::session
