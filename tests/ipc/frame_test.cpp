#include <sys/socket.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ipc/frame.hpp"
#include "ipc/frame_budget.hpp"
#include "ipc/hello.hpp"
#include "ipc/socket_pair.hpp"
#include "ipc/test_support.hpp"

namespace marlinth::ipc {
namespace {

using testing::hex;

struct Blob {
  std::vector<uint8_t> bytes;
  static constexpr auto fields = std::tuple{&Blob::bytes};
};

// Counts what is written, to show that a refused frame writes nothing.
class CountingWriter final : public ByteWriter {
 public:
  std::expected<void, IoError> write_all(std::span<const uint8_t> bytes) override {
    written.insert(written.end(), bytes.begin(), bytes.end());
    ++writes;
    return {};
  }
  std::vector<uint8_t> written;
  int writes = 0;
};

TEST(Frame, ReadingEndsAndFailures) {
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
    FrameErrorKind kind;
    IoErrorKind io_kind;
  };
  const Case cases[] = {
      {"closed at once", {}, FrameErrorKind::Closed, IoErrorKind::Os},
      {"two header bytes", hex("01 00"), FrameErrorKind::Io, IoErrorKind::UnexpectedEof},
      {"body cut short", hex("05 00 00 00 61 62"), FrameErrorKind::Io, IoErrorKind::UnexpectedEof},
      {"over the limit", hex("01 00 00 04"), FrameErrorKind::TooLarge, IoErrorKind::Os},
      {"empty body for a message with fields", hex("00 00 00 00"), FrameErrorKind::Codec,
       IoErrorKind::Os},
  };
  for (const auto& c : cases) {
    MemoryReader reader(c.stream);
    auto result = read_frame<Hello>(reader);
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_EQ(result.error().kind, c.kind) << c.what;
    if (c.kind == FrameErrorKind::Io) {
      EXPECT_EQ(result.error().io.kind, c.io_kind) << c.what;
    }
  }
}

TEST(Frame, ErrorTexts) {
  const auto over_bytes = hex("01 00 00 04");
  MemoryReader over(over_bytes);
  auto too_large = read_frame<Hello>(over);
  EXPECT_EQ(too_large.error().length, 67108865u);
  EXPECT_EQ(too_large.error().text(),
            "a message of 67108865 bytes is over the 67108864-byte limit");
  const auto empty_bytes = hex("00 00 00 00");
  MemoryReader empty(empty_bytes);
  auto codec_error = read_frame<Hello>(empty);
  EXPECT_EQ(codec_error.error().text(),
            "protocol message encoding failed: Hit the end of buffer, expected more data");
  EXPECT_EQ(FrameError::closed().text(), "the connection was closed");
}

TEST(Frame, LargestBodyIsReadAndLargerIsNotSent) {
  std::vector<uint8_t> stream = hex("00 00 00 04");
  stream.resize(4 + MAX_FRAME, 0);
  MemoryReader reader(stream);
  auto body = read_frame_body(reader);
  ASSERT_TRUE(body.has_value());
  EXPECT_EQ(body->size(), MAX_FRAME);

  // A byte sequence of MAX_FRAME - 3 bytes encodes as 4 length bytes and itself.
  Blob blob{std::vector<uint8_t>(MAX_FRAME - 3)};
  CountingWriter writer;
  auto sent = write_frame(writer, blob);
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error().kind, FrameErrorKind::TooLarge);
  EXPECT_EQ(sent.error().length, MAX_FRAME + 1u);
  EXPECT_EQ(writer.writes, 0);
}

// A reader over bytes in memory whose frames are bounded as a server's
// connection's are.
class QuotaReader final : public ByteReader {
 public:
  QuotaReader(std::span<const uint8_t> bytes, FrameQuota quota) : bytes_(bytes), quota_(quota) {}
  std::expected<size_t, IoError> read_some(std::span<uint8_t> into) override {
    return bytes_.read_some(into);
  }
  const FrameQuota* frame_quota() const override { return &quota_; }

 private:
  MemoryReader bytes_;
  FrameQuota quota_;
};

std::vector<uint8_t> frame_of(uint32_t length) {
  std::vector<uint8_t> frame(4 + length, 0x2a);
  for (int i = 0; i < 4; ++i) frame[i] = static_cast<uint8_t>(length >> (8 * i));
  return frame;
}

TEST(Frame, AConnectionsQuotaAndTheServersBudgetBoundABody) {
  struct Case {
    const char* what;
    uint32_t length;
    size_t largest;
    size_t already_held;  // by the server's other connections
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"within both", 300000, 1 << 20, 0, std::nullopt},
      {"the largest a connection may send", 1 << 20, 1 << 20, 0, std::nullopt},
      {"over the connection's limit", (1 << 20) + 1, 1 << 20, 0,
       "a message of 1048577 bytes is over the 1048576-byte limit"},
      {"over what the server has left", 300000, MAX_FRAME, (8 << 20) - 200000,
       "a message of 300000 bytes would take the messages still arriving on all connections past "
       "their 8388608-byte limit"},
      {"a small one while others hold all of it", 20, MAX_FRAME, 8 << 20, std::nullopt},
      {"the allowance whole while others hold all of it", 64 * 1024, MAX_FRAME, 8 << 20,
       std::nullopt},
      {"past the allowance while others hold all of it", 64 * 1024 + 1, MAX_FRAME, 8 << 20,
       "a message of 65537 bytes would take the messages still arriving on all connections past "
       "their 8388608-byte limit"},
  };
  for (const auto& c : cases) {
    FrameBudget budget(8 << 20);
    ASSERT_TRUE(budget.take(c.already_held));
    const auto stream = frame_of(c.length);
    QuotaReader reader(stream, FrameQuota{&budget, c.largest});
    auto body = read_frame_body(reader);
    if (c.error) {
      ASSERT_FALSE(body) << c.what;
      EXPECT_EQ(body.error().text(), *c.error) << c.what;
      EXPECT_TRUE(body.error().over_memory_bound()) << c.what;
    } else {
      ASSERT_TRUE(body) << c.what << ": " << body.error().text();
      EXPECT_EQ(body->size(), c.length) << c.what;
    }
    // However the frame ended, what it took is given back.
    EXPECT_EQ(budget.held(), c.already_held) << c.what;
  }
}

// A server that refuses a frame for its budget answers only once the sender
// is done writing it: the rest is read and dropped, and the next frame is
// read as ever.
TEST(Frame, TheRestOfARefusedFrameIsSkipped) {
  FrameBudget budget(8 << 20);
  ASSERT_TRUE(budget.take(8 << 20));
  std::vector<uint8_t> stream = frame_of(300000);
  const std::vector<uint8_t> next = frame_of(3);
  stream.insert(stream.end(), next.begin(), next.end());
  QuotaReader reader(stream, FrameQuota{&budget, MAX_FRAME});
  auto refused = read_frame_body(reader);
  ASSERT_FALSE(refused);
  ASSERT_EQ(refused.error().kind, FrameErrorKind::OverBudget);
  ASSERT_TRUE(discard_rest_of_frame(reader, refused.error()));
  budget.give_back(8 << 20);
  auto body = read_frame_body(reader);
  ASSERT_TRUE(body) << body.error().text();
  EXPECT_EQ(body->size(), 3u);
  EXPECT_EQ(budget.held(), 0u);

  // A sender that goes before the end: the skipping ends with it.
  const std::vector<uint8_t> cut(stream.begin(), stream.begin() + 200000);
  ASSERT_TRUE(budget.take(8 << 20));
  QuotaReader short_reader(cut, FrameQuota{&budget, MAX_FRAME});
  refused = read_frame_body(short_reader);
  ASSERT_FALSE(refused);
  auto skipped = discard_rest_of_frame(short_reader, refused.error());
  ASSERT_FALSE(skipped);
  EXPECT_EQ(skipped.error().io.kind, IoErrorKind::UnexpectedEof);
}

TEST(Frame, OneWriteHoldsHeaderAndBody) {
  CountingWriter writer;
  ASSERT_TRUE(write_frame(writer, Hello{1, 36, "marlinth-cli"}).has_value());
  EXPECT_EQ(writer.writes, 1);
  EXPECT_EQ(writer.written, testing::concat(hex("0F 00 00 00 01 24 0C"), "marlinth-cli"));
}

TEST(Frame, BackToBackFramesAndExtraBytesOverSocket) {
  testing::SocketPair pair;
  ASSERT_TRUE(pair.client && pair.server);
  // Two frames in one write; the first carries a trailing byte after its message.
  std::vector<uint8_t> stream = hex("06 00 00 00 01 24 01 78 EE 00 04 00 00 00 02 03 01 79");
  ASSERT_TRUE(pair.client->writer.write_all(stream).has_value());
  auto& reader = pair.server->connection.reader;
  auto first = read_frame<Hello>(reader);
  auto second = read_frame<Hello>(reader);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, (Hello{1, 36, "x"}));
  EXPECT_EQ(*second, (Hello{2, 3, "y"}));
}

// What a reader already holds tells whether the next frame can be read
// without waiting: a length alone, or a body cut short, cannot.
TEST(Frame, AReaderTellsWhenAWholeFrameIsAlreadyIn) {
  testing::SocketPair pair;
  ASSERT_TRUE(pair.client && pair.server);
  auto& reader = pair.server->connection.reader;
  EXPECT_FALSE(reader.holds_whole_frame()) << "nothing read yet";
  // A frame, a whole empty-bodied one, and the first bytes of a third.
  const std::vector<uint8_t> stream =
      hex("05 00 00 00 01 24 01 78 EE 00 00 00 00 05 00 00 00 02 03");
  ASSERT_TRUE(pair.client->writer.write_all(stream).has_value());
  ASSERT_TRUE(read_frame_body(reader));
  EXPECT_TRUE(reader.holds_whole_frame()) << "the empty one";
  ASSERT_TRUE(read_frame_body(reader));
  EXPECT_FALSE(reader.holds_whole_frame()) << "a body cut short";
  ASSERT_TRUE(pair.client->writer.write_all(hex("01 79 AA")).has_value());
  auto last = read_frame<Hello>(reader);
  ASSERT_TRUE(last);
  EXPECT_EQ(*last, (Hello{2, 3, "y"}));
  EXPECT_FALSE(reader.holds_whole_frame()) << "all read";
}

TEST(Frame, AnnouncedLengthIsNotAllocatedUpFront) {
  // The peer announces 64 MiB, sends 3 bytes and stops; the reader must wait
  // with a small buffer, and ends cleanly when the peer goes away.
  testing::SocketPair pair;
  ASSERT_TRUE(pair.client && pair.server);
  ASSERT_TRUE(pair.client->writer.write_all(hex("00 00 00 04 61 62 63")).has_value());
  std::thread closer([&] { pair.client->writer.release(); });
  auto result = read_frame_body(pair.server->connection.reader);
  closer.join();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, FrameErrorKind::Io);
  EXPECT_EQ(result.error().io.kind, IoErrorKind::UnexpectedEof);
}

// Hands out the bytes it holds a few at a time and records the largest room
// the frame reader offered it, which is the size its body buffer had grown to.
class TricklingReader final : public ByteReader {
 public:
  explicit TricklingReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::expected<size_t, IoError> read_some(std::span<uint8_t> into) override {
    largest_request = std::max(largest_request, into.size());
    const size_t n = std::min({into.size(), bytes_.size() - offset_, size_t{3}});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset_), n, into.begin());
    offset_ += n;
    return n;
  }
  size_t largest_request = 0;

 private:
  std::vector<uint8_t> bytes_;
  size_t offset_ = 0;
};

TEST(Frame, BodyBufferGrowsWithTheBytesThatArrive) {
  // 64 MiB announced, 5 bytes sent: the reader never offers room for more
  // than its first growth step.
  TricklingReader liar(hex("00 00 00 04 61 62 63 64 65"));
  auto cut = read_frame_body(liar);
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(cut.error().io.kind, IoErrorKind::UnexpectedEof);
  EXPECT_LE(liar.largest_request, kFrameGrowStep);

  // A body larger than the step still arrives whole.
  std::vector<uint8_t> stream = hex("00 00 03 00");  // 196608 bytes
  for (size_t i = 0; i < 0x30000; ++i) stream.push_back(static_cast<uint8_t>(i));
  MemoryReader honest(stream);
  auto body = read_frame_body(honest);
  ASSERT_TRUE(body.has_value());
  ASSERT_EQ(body->size(), 0x30000u);
  EXPECT_EQ((*body)[0x2FFFF], 0xFF);
}

TEST(Frame, WriteDeadlinePassesWhenThePeerStopsReading) {
  testing::SocketPair pair;
  ASSERT_TRUE(pair.client && pair.server);
  // The server never reads: once the socket buffers are full the write waits
  // for room, and gives up at its deadline.
  auto& writer = pair.client->writer;
  writer.set_deadline(Clock::now() + std::chrono::milliseconds(200));
  const std::vector<uint8_t> chunk(1 << 20, 'x');
  std::expected<void, IoError> written;
  for (int i = 0; i < 64 && written; ++i) written = writer.write_all(chunk);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().kind, IoErrorKind::TimedOut);
}

TEST(Frame, WritingToAGonePeerIsAnErrorValue) {
  testing::SocketPair pair;
  ASSERT_TRUE(pair.client && pair.server);
  pair.server.reset();
  // The first write may still land in the socket buffer; a later one fails.
  std::expected<void, FrameError> sent;
  for (int i = 0; i < 100 && sent; ++i) sent = write_frame(pair.client->writer, Hello{1, 36, "x"});
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error().kind, FrameErrorKind::Io);
}

TEST(Frame, ReadDeadlinePassesWithATimedOutError) {
  testing::SocketPair pair;
  ASSERT_TRUE(pair.client && pair.server);
  auto& reader = pair.server->connection.reader;
  reader.set_deadline(Clock::now() + std::chrono::milliseconds(50));
  auto result = read_frame<Hello>(reader);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().io.kind, IoErrorKind::TimedOut);
}

}  // namespace
}  // namespace marlinth::ipc
