#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "base/write_all.hpp"
#include "pty_support.hpp"
#include "session/program_io.hpp"

namespace marlinth::session {
namespace {

using testing::kPatience;

// Runs `body` on its own thread; true when it returned within the patience.
bool returns_in_time(std::function<void()> body) {
  std::packaged_task<void()> task(std::move(body));
  auto done = task.get_future();
  std::thread(std::move(task)).detach();
  return done.wait_for(kPatience) == std::future_status::ready;
}

TEST(WakeLoop, NeverWaitsAndLeavesOneWakePending) {
  auto [sender, receiver] = base::bounded_channel<ProgramMessage>(kProgramChannelCapacity);
  // A flood has filled the channel: the waker must not wait behind it.
  for (size_t i = 0; i < kProgramChannelCapacity; ++i)
    ASSERT_TRUE(sender.try_send(program_message::Output{"x", {}, nullptr}));
  ProgramSender waker = sender;
  ASSERT_TRUE(returns_in_time([&waker] { wake_loop(waker); }));

  // The loop still wakes for what is queued; once it has drained, the next
  // wake-up arrives on its own.
  for (size_t i = 0; i < kProgramChannelCapacity; ++i) ASSERT_TRUE(receiver.try_receive());
  EXPECT_EQ(receiver.try_receive().error(), base::ChannelError::Empty);
  wake_loop(waker);
  auto woken = receiver.try_receive();
  ASSERT_TRUE(woken);
  EXPECT_TRUE(std::holds_alternative<program_message::Wake>(*woken));
}

TEST(WakeLoop, ClosedChannelIsIgnored) {
  auto [sender, receiver] = base::bounded_channel<ProgramMessage>(kProgramChannelCapacity);
  { auto gone = std::move(receiver); }
  EXPECT_TRUE(returns_in_time([&sender] { wake_loop(sender); }));
}

// The reader on a pipe holding more than one batch: everything arrives in
// order, in pieces no larger than a batch, then `End`; buffers handed back
// are filled again.
TEST(ProgramOutput, ReaderBatchesInOrderAndReusesBuffers) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  base::UniqueFd read_end(fds[0]);
  base::UniqueFd write_end(fds[1]);
  constexpr size_t kTotal = 5 * kReadBufferBytes + 123;
  std::string sent(kTotal, '\0');
  for (size_t i = 0; i < kTotal; ++i) sent[i] = static_cast<char>('a' + i % 23);

  auto [sender, receiver] = base::bounded_channel<ProgramMessage>(kProgramChannelCapacity);
  std::thread reader([sender = std::move(sender), fd = std::move(read_end)]() mutable {
    read_program_output(std::move(sender), std::move(fd));
  });
  std::thread writer(
      [&sent, fd = std::move(write_end)]() mutable { (void)base::write_all(fd.get(), sent); });

  std::string received;
  size_t oversized = 0;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!ended) {
    auto message = receiver.receive_until(deadline);
    ASSERT_TRUE(message) << "stalled after " << received.size() << " bytes";
    if (auto* output = std::get_if<program_message::Output>(&*message)) {
      if (output->bytes.size() > kReadBufferBytes) ++oversized;
      received += output->bytes;
      ASSERT_TRUE(output->recycle);
      output->recycle->give(std::move(output->bytes));
    } else {
      ASSERT_TRUE(std::holds_alternative<program_message::End>(*message));
      ended = true;
    }
  }
  writer.join();
  reader.join();
  EXPECT_EQ(oversized, 0u);
  EXPECT_EQ(received, sent);
}

// A pty pair whose secondary side passes bytes through unchanged.
struct RawPty {
  base::UniqueFd primary;
  base::UniqueFd secondary;
};

RawPty open_raw_pty() {
  RawPty pty;
  pty.primary = base::UniqueFd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!pty.primary || ::grantpt(pty.primary.get()) != 0 || ::unlockpt(pty.primary.get()) != 0)
    return {};
  pty.secondary =
      base::UniqueFd(::open(::ptsname(pty.primary.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
  termios raw{};
  if (!pty.secondary || ::tcgetattr(pty.secondary.get(), &raw) != 0) return {};
  ::cfmakeraw(&raw);
  if (::tcsetattr(pty.secondary.get(), TCSANOW, &raw) != 0) return {};
  return pty;
}

void start_reader(ProgramSender sender, base::UniqueFd primary) {
  std::thread([sender = std::move(sender), fd = std::move(primary)]() mutable {
    read_program_output(std::move(sender), std::move(fd));
  }).detach();
}

// A program writing in small pieces, as a flood through a pty arrives: the
// reader, which naps when it catches up with the writer, still hands over
// every byte in order and then the end.
TEST(ProgramOutput, SmallWritesThroughAPtyArriveWholeAndInOrder) {
  RawPty pty = open_raw_pty();
  ASSERT_TRUE(pty.primary && pty.secondary);
  std::string sent;
  for (size_t i = 0; sent.size() < 2 * kReadBufferBytes + 77; ++i)
    sent += std::to_string(i) + (i % 7 == 0 ? "\n" : " ");
  auto [sender, receiver] = base::bounded_channel<ProgramMessage>(kProgramChannelCapacity);
  start_reader(std::move(sender), std::move(pty.primary));
  std::thread writer([&sent, fd = std::move(pty.secondary)]() mutable {
    for (size_t at = 0; at < sent.size(); at += 97)
      if (!base::write_all(fd.get(), std::string_view(sent).substr(at, 97))) return;
  });  // closing the secondary ends the output

  testing::Collected got;
  testing::collect_until(receiver, got, [](const testing::Collected&) { return false; });
  writer.join();
  EXPECT_TRUE(got.ended);
  EXPECT_EQ(got.text, sent);
}

// A lone short read, a key's echo say, is handed over without waiting for
// more output that may never come.
TEST(ProgramOutput, ALoneShortReadIsHandedOverAtOnce) {
  RawPty pty = open_raw_pty();
  ASSERT_TRUE(pty.primary && pty.secondary);
  auto [sender, receiver] = base::bounded_channel<ProgramMessage>(kProgramChannelCapacity);
  start_reader(std::move(sender), std::move(pty.primary));
  ASSERT_TRUE(base::write_all(pty.secondary.get(), "x"));

  auto message = receiver.receive_until(std::chrono::steady_clock::now() + kPatience);
  ASSERT_TRUE(message);
  const auto* output = std::get_if<program_message::Output>(&*message);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->bytes, "x");
}

TEST(ProgramOutput, PoolKeepsABoundedNumberOfBuffers) {
  BufferPool pool;
  for (size_t i = 0; i < 4 * kProgramChannelCapacity; ++i) {
    std::string buffer;
    buffer.reserve(1000);
    buffer = "left over";
    pool.give(std::move(buffer));
  }
  size_t kept = 0;
  for (;;) {
    std::string buffer = pool.take();
    if (buffer.capacity() < 1000) break;
    EXPECT_TRUE(buffer.empty());
    ++kept;
  }
  EXPECT_GE(kept, 1u);
  EXPECT_LE(kept, kProgramChannelCapacity + 2);
}

}  // namespace
}  // namespace marlinth::session
