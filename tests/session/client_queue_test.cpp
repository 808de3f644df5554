// Delivery to one client over a real socket: events leave in order, a closed
// queue ends the stream, and a client that stops taking its bytes is dropped
// by its own sender thread without the loop ever waiting.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ipc/platform/connection.hpp"
#include "ipc/session/events.hpp"
#include "pty_support.hpp"
#include "session/client_queue.hpp"

namespace marlinth::session {
namespace {

namespace event = ipc::session::event;
using testing::kPatience;
using testing::TempDir;

// A host-side write half and the client's connection, over a real socket.
struct Linked {
  TempDir dir;
  std::optional<ipc::Connection> client;
  std::optional<ClientLink> link;
};

// `first` is queued before the sender starts, as a client's first events are.
std::unique_ptr<Linked> link_client(std::vector<ipc::session::SessionEvent> first = {},
                                    bool client_gone = false) {
  auto linked = std::make_unique<Linked>();
  auto listener = ipc::listen(ipc::endpoint_for_test((linked->dir.path() / "q.sock").string()));
  if (!listener) return nullptr;
  auto client =
      ipc::connect_path((linked->dir.path() / "q.sock").string(), ipc::ReadBuffering::Buffered);
  auto accepted = ipc::accept(*listener);
  if (!client || !accepted) return nullptr;
  if (client_gone) ipc::Connection gone = std::move(*client);  // closed here
  const int socket = accepted->connection.reader.fd();
  OpenedQueue queue = open_client_queue();
  for (auto& event : first)
    if (offer(queue.link.sender, std::move(event)) != Offered::Queued) return nullptr;
  linked->link.emplace(queue.link);
  if (!start_sender(ClientId{7}, std::move(accepted->connection.writer), socket, std::move(queue)))
    return nullptr;
  if (!client_gone) linked->client.emplace(std::move(*client));
  return linked;
}

// Reads events up to the end of the stream.
std::vector<ipc::session::SessionEvent> read_to_end(ipc::Connection& client) {
  std::vector<ipc::session::SessionEvent> events;
  client.reader.set_deadline(LoopClock::now() + kPatience);
  for (;;) {
    auto read = ipc::session::read_session_event(client.reader);
    if (!read) {
      EXPECT_EQ(read.error().kind, ipc::FrameErrorKind::Closed);
      return events;
    }
    events.push_back(std::move(*read));
  }
}

TEST(ClientQueue, EventsLeaveInOrderAndAClosedQueueEndsTheStream) {
  auto linked = link_client();
  ASSERT_TRUE(linked);
  for (uint32_t id = 1; id <= 3; ++id)
    ASSERT_EQ(offer(linked->link->sender, event::Copied{id, "t", "h"}), Offered::Queued);
  // Dropping the loop's side closes the queue: the sender writes what is
  // queued and ends.
  const auto finished = linked->link->finished;
  linked->link.reset();
  ASSERT_TRUE(test_support::wait_for("the sender to end", [&] { return finished->load(); }));

  const auto events = read_to_end(*linked->client);
  ASSERT_EQ(events.size(), 3U);
  for (uint32_t id = 1; id <= 3; ++id) EXPECT_EQ(std::get<event::Copied>(events[id - 1]).id, id);
}

// The first events are written before the sender runs, as far as the socket
// takes them; one too big for its buffer is finished by the sender, and what
// was queued after it, or later, follows in order.
TEST(ClientQueue, FirstEventsGoFirstAlsoWhenTheSocketTakesThemInPart) {
  const std::string big(4 * 1024 * 1024, 'x');
  auto linked =
      link_client({event::Copied{1, "t", "h"}, event::Recording{big}, event::Copied{2, "t", "h"}});
  ASSERT_TRUE(linked);
  ASSERT_EQ(offer(linked->link->sender, event::Copied{3, "t", "h"}), Offered::Queued);
  linked->link.reset();

  const auto events = read_to_end(*linked->client);
  ASSERT_EQ(events.size(), 4U);
  EXPECT_EQ(std::get<event::Copied>(events[0]).id, 1U);
  EXPECT_EQ(std::get<event::Recording>(events[1]).asciicast, big);
  EXPECT_EQ(std::get<event::Copied>(events[2]).id, 2U);
  EXPECT_EQ(std::get<event::Copied>(events[3]).id, 3U);
}

TEST(ClientQueue, AClientGoneBeforeItsFirstEventsEndsItsSender) {
  auto linked = link_client({event::Copied{1, "t", "h"}}, /*client_gone=*/true);
  ASSERT_TRUE(linked);
  ASSERT_TRUE(
      test_support::wait_for("the sender to end", [&] { return linked->link->finished->load(); }));
  EXPECT_EQ(offer(linked->link->sender, event::Exited{0}), Offered::Gone);
}

TEST(ClientQueue, AClientThatStopsReadingIsDroppedAndOffersNeverWait) {
  auto linked = link_client();
  ASSERT_TRUE(linked);
  // Big events fill the socket's buffers; the client reads nothing.
  const std::string chunk(256 * 1024, 'x');
  bool full_seen = false;
  const auto offer_until_dropped = [&] {
    const auto before = LoopClock::now();
    const Offered offered = offer(linked->link->sender, event::Recording{chunk});
    // A waiting offer would wait out the write deadline.
    EXPECT_LT(LoopClock::now() - before, kWriteDeadline / 2) << "an offer waited";
    full_seen |= offered == Offered::Full;
    return linked->link->finished->load();
  };
  ASSERT_TRUE(test_support::wait_for("the stalled client to be dropped", offer_until_dropped,
                                     kPatience, std::chrono::milliseconds(5)));
  EXPECT_TRUE(full_seen);
  EXPECT_EQ(offer(linked->link->sender, event::Exited{0}), Offered::Gone);

  // What the client finds once it reads: whole events, then the end.
  linked->client->reader.set_deadline(LoopClock::now() + kPatience);
  for (;;) {
    auto read = ipc::session::read_session_event(linked->client->reader);
    if (!read) break;
    EXPECT_TRUE(std::holds_alternative<event::Recording>(*read));
  }
}

// A client that reads steadily but slowly takes a frame far bigger than its
// socket's buffer over longer than the write deadline, and stays: only a
// client that takes nothing for that long is dropped.
TEST(ClientQueue, AClientReadingABigFrameSlowlyGetsAllOfIt) {
  auto linked = link_client();
  ASSERT_TRUE(linked);
  const std::string big(3 * 1024 * 1024, 'x');
  ASSERT_EQ(offer(linked->link->sender, event::Recording{big}), Offered::Queued);
  // About 1.3 MiB a second: the frame takes twice the deadline to arrive.
  const int fd = linked->client->reader.fd();
  std::vector<char> piece(64 * 1024);
  size_t taken = 0;
  while (taken < big.size()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const ssize_t got = ::read(fd, piece.data(), piece.size());
    if (got <= 0) break;
    taken += static_cast<size_t>(got);
  }
  EXPECT_GE(taken, big.size()) << "the client was dropped";
  EXPECT_FALSE(linked->link->finished->load());
}

}  // namespace
}  // namespace marlinth::session
