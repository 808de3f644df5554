/*
 * Checks a channel's sending and receiving ends through its two factories, one with a fixed
 * capacity and one without a limit. A send that fails hands its value back inside the error next
 * to the reason, so nothing is lost even with move-only values. Ends are closed by lifetime:
 * moving one into a scoped local destroys it at the brace, which is how the tests tell the other
 * side that it's gone.
 */
#include "base/channel.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace marlinth::base {
namespace {

using namespace std::chrono_literals;

TEST(Channel, BoundedSendWaitsForRoomAndGivesTheValueBackOnTimeout) {
  auto [tx, rx] = bounded_channel<std::unique_ptr<int>>(2);
  ASSERT_TRUE(tx.send(std::make_unique<int>(1)));
  ASSERT_TRUE(tx.try_send(std::make_unique<int>(2)));

  auto full = tx.try_send(std::make_unique<int>(3));
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().reason, ChannelError::Full);
  EXPECT_EQ(*full.error().value, 3);

  auto late = tx.send_until(std::make_unique<int>(4), ChannelClock::now() + 20ms);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().reason, ChannelError::TimedOut);
  EXPECT_EQ(*late.error().value, 4);

  // A blocked send completes as soon as the receiver makes room.
  std::thread producer([&tx] { EXPECT_TRUE(tx.send(std::make_unique<int>(5))); });
  // Taking 1 frees one of the two slots, and joining before the next receive shows that this one
  // slot is enough for the blocked send. The refused 3 and 4 were not queued, so 5 follows 2.
  EXPECT_EQ(**rx.receive(), 1);
  producer.join();
  EXPECT_EQ(**rx.receive(), 2);
  EXPECT_EQ(**rx.receive(), 5);
}

TEST(Channel, ReceiverDrainsThenSeesClosedWhenEverySenderIsGone) {
  auto [tx, rx] = unbounded_channel<int>();
  EXPECT_EQ(rx.receive_until(ChannelClock::now() + 10ms).error(), ChannelError::TimedOut);
  EXPECT_EQ(rx.try_receive().error(), ChannelError::Empty);
  {
    Sender<int> copy = tx;
    ASSERT_TRUE(copy.send(1));
    // Moved rather than copied, so that the brace below destroys the last live sender. With tx
    // still holding on, the receive after the queue is drained would wait for ever instead of
    // answering Closed.
    Sender<int> moved = std::move(tx);
    ASSERT_TRUE(moved.send(2));
  }
  EXPECT_EQ(*rx.receive(), 1);
  EXPECT_EQ(*rx.try_receive(), 2);
  EXPECT_EQ(rx.receive().error(), ChannelError::Closed);
  EXPECT_EQ(rx.try_receive().error(), ChannelError::Closed);
}

TEST(Channel, SendersSeeClosedWhenTheReceiverIsGoneEvenWhileWaiting) {
  auto [tx, rx] = bounded_channel<int>(1);
  ASSERT_TRUE(tx.send(1));
  std::thread blocked([&tx] {
    auto result = tx.send(2);  // waits: the channel is full
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().reason, ChannelError::Closed);
    EXPECT_EQ(result.error().value, 2);
  });
  { auto gone = std::move(rx); }
  // Dropping the receiver has to wake the waiting send, or this join hangs. If the drop wins the
  // race and the send starts later, the result is the same: Closed, with 2 given back.
  blocked.join();
  EXPECT_TRUE(tx.closed());
  EXPECT_EQ(tx.try_send(3).error().reason, ChannelError::Closed);
}

TEST(Channel, AClosedReceiverRefusesLaterSendsAndKeepsWhatWasQueued) {
  auto [tx, rx] = unbounded_channel<int>();
  ASSERT_TRUE(tx.send(1));
  ASSERT_TRUE(tx.send(2));
  rx.close();
  EXPECT_TRUE(tx.closed());
  auto refused = tx.send(3);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().reason, ChannelError::Closed);
  EXPECT_EQ(refused.error().value, 3);
  EXPECT_EQ(rx.try_receive().value(), 1);
  EXPECT_EQ(rx.try_receive().value(), 2);
  // Empty rather than Closed, because tx is still alive; Closed on this side means that the
  // senders are gone.
  EXPECT_EQ(rx.try_receive().error(), ChannelError::Empty);
}

TEST(Channel, ManyProducersKeepEachOnesOrder) {
  constexpr int kProducers = 4;
  constexpr int kEach = 2000;
  auto [tx, rx] = bounded_channel<std::pair<int, int>>(16);
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    // Each thread owns a copy of the sender that dies with it. Together with the drop of the
    // original below, this ends the receive loop once the last producer has finished.
    producers.emplace_back([p, sender = tx]() mutable {
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(sender.send({p, i}));
    });
  }
  { auto dropped = std::move(tx); }
  std::vector<int> next(kProducers, 0);
  int total = 0;
  while (auto item = rx.receive()) {
    // Values of different producers may interleave freely; next holds the number due from each
    // one, so a lost, repeated or reordered value shows up here.
    EXPECT_EQ(item->second, next[item->first]++);
    ++total;
  }
  for (auto& producer : producers) producer.join();
  EXPECT_EQ(total, kProducers * kEach);
}

}  // namespace
}  // namespace marlinth::base
