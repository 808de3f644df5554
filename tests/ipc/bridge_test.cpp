/*
 * Checks the frames that carry several channels over one byte stream, and the pumps that fill it.
 * A frame is a kind byte, a four-byte channel and a four-byte payload length, both low byte first,
 * then the payload. The pump tests use one end of a socket pair as the client while
 * pump_bridge_out reads the other, sends what it reads as Data frames and finishes with a Close
 * frame once the client's end is shut. The frames are then read back from the output and checked.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/unique_fd.hpp"
#include "ipc/bridge/bridge_frame.hpp"
#include "ipc/test_support.hpp"

namespace marlinth::ipc::bridge {
namespace {

using testing::hex;

// Keeps what is written and counts the calls, so a test can tell that a frame went out in one
// write.
class Collect final : public ByteWriter {
 public:
  std::expected<void, IoError> write_all(std::span<const uint8_t> bytes) override {
    data.insert(data.end(), bytes.begin(), bytes.end());
    ++writes;
    return {};
  }
  std::vector<uint8_t> data;
  int writes = 0;
};

std::vector<BridgeFrame> read_all(const std::vector<uint8_t>& bytes) {
  MemoryReader reader(bytes);
  std::vector<BridgeFrame> frames;
  // An error ends the loop through the outer result, a clean end through the empty inner one. The
  // caller can't tell the two apart, so it has to check the frames it got.
  while (auto frame = read_bridge_frame(reader)) {
    if (!frame->has_value()) break;
    frames.push_back(std::move(**frame));
  }
  return frames;
}

TEST(Bridge, FramesOnTheWire) {
  Collect out;
  ASSERT_TRUE(write_bridge_frame(out, BridgeFrameKind::Close, 7, {}).has_value());
  EXPECT_EQ(out.data, hex("05 07 00 00 00 00 00 00 00"));
  Collect data;
  ASSERT_TRUE(write_bridge_frame(data, BridgeFrameKind::Data, 1, hex("61 62 63")).has_value());
  EXPECT_EQ(data.data, hex("04 01 00 00 00 03 00 00 00 61 62 63"));
  EXPECT_EQ(data.writes, 1);
}

TEST(Bridge, ReadingEndsAndLimits) {
  // The last four bytes are the length: 00 00 10 00 is 0x100000, or 1,048,576, exactly the limit.
  std::vector<uint8_t> largest = hex("04 01 00 00 00 00 00 10 00");
  largest.resize(largest.size() + MAX_BRIDGE_FRAME);
  MemoryReader ok_reader(largest);
  auto ok = read_bridge_frame(ok_reader);
  ASSERT_TRUE(ok.has_value() && ok->has_value());
  EXPECT_EQ((*ok)->payload.size(), MAX_BRIDGE_FRAME);

  const auto too_long = hex("04 01 00 00 00 01 00 10 00");
  MemoryReader long_reader(too_long);
  // The length is one over the limit and no payload follows. Getting InvalidData and not
  // UnexpectedEof shows that the length is refused before the payload is read.
  auto refused = read_bridge_frame(long_reader);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, IoErrorKind::InvalidData);
  EXPECT_EQ(refused.error().text, "a bridge frame is too long");

  const auto five = hex("04 01 00 00 00");
  MemoryReader cut_reader(five);
  auto cut = read_bridge_frame(cut_reader);
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(cut.error().kind, IoErrorKind::UnexpectedEof);

  // Running out before a frame begins is a normal end: a result with no frame in it, unlike the
  // cut header above.
  MemoryReader empty_reader({});
  auto end = read_bridge_frame(empty_reader);
  ASSERT_TRUE(end.has_value());
  EXPECT_FALSE(end->has_value());

  // An unknown kind is no error for the reader, which hands its number on to the caller.
  auto odd = read_all(hex("09 02 00 00 00 00 00 00 00"));
  ASSERT_EQ(odd.size(), 1u);
  EXPECT_EQ(odd[0].kind, 9);
}

TEST(Bridge, Places) {
  EXPECT_EQ(parse_place(hex("00")), Place(PlaceCoordinator{}));
  EXPECT_EQ(parse_place(hex("02")), Place(PlaceInfo{}));
  EXPECT_EQ(parse_place(hex("01 ff 00 00 00 00 00 00 00")), Place(PlaceSession{SessionId{255}}));
  for (const auto& bad : {hex(""), hex("03"), hex("00 00"), hex("01 ff")})
    EXPECT_FALSE(parse_place(bad).has_value());
  EXPECT_EQ(place_payload(PlaceSession{SessionId{255}}), hex("01 ff 00 00 00 00 00 00 00"));
}

// One end of a socket pair as the channel's local connection.
struct LocalPair {
  base::UniqueFd ours, theirs;
  LocalPair() {
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    ours.reset(fds[0]);
    theirs.reset(fds[1]);
  }
};

TEST(Bridge, PumpForwardsInChunksThenCloses) {
  LocalPair local;
  Collect out;
  SharedWriter shared{{}, out};
  std::thread pump(
      [&] { pump_bridge_out(std::make_unique<FdReader>(local.ours.get()), shared, 3); });
  const std::vector<uint8_t> bulk(150'000, 'z');
  // The pump has to be running already, because a write this large may block until someone reads.
  // Closing theirs afterwards is what ends the pump; without it join would wait forever.
  ASSERT_TRUE(write_all_fd(local.theirs.get(), bulk).has_value());
  local.theirs.reset();
  pump.join();
  const auto frames = read_all(out.data);
  ASSERT_GE(frames.size(), 4u);
  size_t total = 0;
  for (size_t i = 0; i + 1 < frames.size(); ++i) {
    EXPECT_EQ(frames[i].kind, static_cast<uint8_t>(BridgeFrameKind::Data));
    EXPECT_LE(frames[i].payload.size(), BRIDGE_CHUNK);
    EXPECT_EQ(frames[i].channel, 3u);
    total += frames[i].payload.size();
  }
  EXPECT_EQ(total, bulk.size());
  EXPECT_EQ(frames.back().kind, static_cast<uint8_t>(BridgeFrameKind::Close));
  EXPECT_TRUE(frames.back().payload.empty());
}

TEST(Bridge, SilentConnectionYieldsOnlyClose) {
  LocalPair local;
  Collect out;
  SharedWriter shared{{}, out};
  local.theirs.reset();
  pump_bridge_out(std::make_unique<FdReader>(local.ours.get()), shared, 8);
  EXPECT_EQ(out.data, hex("05 08 00 00 00 00 00 00 00"));
}

TEST(Bridge, ManyPumpsShareOneOutputWithoutInterleaving) {
  int out_fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out_fds), 0);
  base::UniqueFd out_write(out_fds[0]), out_read(out_fds[1]);
  FdWriter writer(out_write.get());
  SharedWriter shared{{}, writer};
  constexpr int kChannels = 4;
  std::vector<std::unique_ptr<LocalPair>> locals;
  std::vector<std::thread> pumps;
  for (int c = 0; c < kChannels; ++c) {
    locals.push_back(std::make_unique<LocalPair>());
    // The pair itself, not the vector, which the next push may move.
    pumps.emplace_back([&, c, local = locals.back().get()] {
      pump_bridge_out(std::make_unique<FdReader>(local->ours.get()), shared,
                      static_cast<uint32_t>(c));
    });
  }
  std::vector<uint8_t> received;
  // The output is a socket with limited room: with no one draining it the pumps could block, and
  // then the writes below.
  std::thread drain([&] {
    FdReader reader(out_read.get());
    uint8_t buffer[65536];
    while (auto n = reader.read_some(buffer)) {
      if (*n == 0) break;
      received.insert(received.end(), buffer, buffer + *n);
    }
  });
  for (int c = 0; c < kChannels; ++c) {
    // Each channel sends its own letter, 'c' for channel 2, so a byte that strays into another
    // channel's frame is noticed.
    const std::vector<uint8_t> bytes(100'000, static_cast<uint8_t>('a' + c));
    ASSERT_TRUE(write_all_fd(locals[c]->theirs.get(), bytes).has_value());
    locals[c]->theirs.reset();
  }
  for (auto& pump : pumps) pump.join();
  // This end may close only after the pumps are done writing, and drain can be joined only after
  // it closes, since that is how drain sees the end of the stream.
  out_write.reset();
  drain.join();
  std::map<uint32_t, size_t> per_channel;
  int closes = 0;
  for (const auto& frame : read_all(received)) {
    if (frame.kind == static_cast<uint8_t>(BridgeFrameKind::Close)) {
      ++closes;
      continue;
    }
    for (uint8_t byte : frame.payload) ASSERT_EQ(byte, 'a' + frame.channel);
    per_channel[frame.channel] += frame.payload.size();
  }
  EXPECT_EQ(closes, kChannels);
  for (int c = 0; c < kChannels; ++c) EXPECT_EQ(per_channel[c], 100'000u);
}

}  // namespace
}  // namespace marlinth::ipc::bridge
