// Delivery to one client over a real socket: events leave in order, a closed
// queue ends the stream, and a client that stops taking its bytes is dropped
// by its own sender thread without the loop ever waiting.

#include <gtest/gtest.h>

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
  auto link = start_sender(ClientId{7}, std::move(accepted->connection.writer), socket);
  if (!link) return nullptr;
  linked->client.emplace(std::move(*client));
  linked->link.emplace(std::move(*link));
  return linked;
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

}  // namespace
}  // namespace marlinth::session
