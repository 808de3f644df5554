// Delivery to one client over a real socket: events leave in order, a closed
// queue ends the stream, and a client that stops taking its bytes is dropped
// by its own sender thread without the loop ever waiting.

#include <gtest/gtest.h>

#include <thread>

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

std::unique_ptr<Linked> link_client() {
  auto linked = std::make_unique<Linked>();
  auto listener = ipc::listen(ipc::endpoint_for_test((linked->dir.path() / "q.sock").string()));
  if (!listener) return nullptr;
  auto client =
      ipc::connect_path((linked->dir.path() / "q.sock").string(), ipc::ReadBuffering::Buffered);
  auto accepted = ipc::accept(*listener);
  if (!client || !accepted) return nullptr;
  const int socket = accepted->connection.reader.fd();
  auto link = start_sender(7, std::move(accepted->connection.writer), socket);
  if (!link) return nullptr;
  linked->client.emplace(std::move(*client));
  linked->link.emplace(std::move(*link));
  return linked;
}

bool finished_within(const std::atomic<bool>& finished, std::chrono::milliseconds patience) {
  const auto deadline = LoopClock::now() + patience;
  while (!finished.load() && LoopClock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return finished.load();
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
  ASSERT_TRUE(finished_within(*finished, kPatience));

  linked->client->reader.set_deadline(LoopClock::now() + kPatience);
  for (uint32_t id = 1; id <= 3; ++id) {
    auto read = ipc::session::read_session_event(linked->client->reader);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::get<event::Copied>(*read).id, id);
  }
  auto end = ipc::session::read_session_event(linked->client->reader);
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error().kind, ipc::FrameErrorKind::Closed);
}

TEST(ClientQueue, AClientThatStopsReadingIsDroppedAndOffersNeverWait) {
  auto linked = link_client();
  ASSERT_TRUE(linked);
  // Big events fill the socket's buffers; the client reads nothing.
  const std::string chunk(256 * 1024, 'x');
  const auto started = LoopClock::now();
  bool full_seen = false;
  while (!linked->link->finished->load() && LoopClock::now() - started < kPatience) {
    const auto before = LoopClock::now();
    const Offered offered = offer(linked->link->sender, event::Recording{chunk});
    EXPECT_LT(LoopClock::now() - before, std::chrono::seconds(1)) << "an offer waited";
    full_seen |= offered == Offered::Full;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(full_seen);
  ASSERT_TRUE(linked->link->finished->load()) << "the stalled client was kept";
  EXPECT_EQ(offer(linked->link->sender, event::Exited{0}), Offered::Gone);

  // What the client finds once it reads: whole events, then the end.
  linked->client->reader.set_deadline(LoopClock::now() + kPatience);
  for (;;) {
    auto read = ipc::session::read_session_event(linked->client->reader);
    if (!read) break;
    EXPECT_TRUE(std::holds_alternative<event::Recording>(*read));
  }
}

}  // namespace
}  // namespace marlinth::session
