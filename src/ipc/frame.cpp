#include "ipc/frame.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "ipc/frame_budget.hpp"

namespace marlinth::ipc {

namespace {

// Of a refused frame, read and dropped at a time: more than a connection's
// read buffer, so its bytes come straight from the socket.
constexpr size_t kDiscardChunk = 16 * 1024;

// The bytes one frame's buffer has taken from its connection's budget, all
// given back when the frame is done, however reading it ended. The first
// kFrameAllowance bytes of the buffer take nothing.
class FrameBudgetHold {
 public:
  explicit FrameBudgetHold(FrameBudget* budget) : budget_(budget) {}
  FrameBudgetHold(const FrameBudgetHold&) = delete;
  FrameBudgetHold& operator=(const FrameBudgetHold&) = delete;
  ~FrameBudgetHold() { (void)hold(0); }

  // Holds a buffer of exactly `bytes`; false, holding what it held, when
  // more do not fit.
  [[nodiscard]] bool hold(size_t bytes) {
    if (budget_ == nullptr) return true;
    const size_t taken = bytes > kFrameAllowance ? bytes - kFrameAllowance : 0;
    if (taken > held_ && !budget_->take(taken - held_)) return false;
    if (taken < held_) budget_->give_back(held_ - taken);
    held_ = taken;
    return true;
  }

 private:
  FrameBudget* budget_;
  size_t held_ = 0;
};

}  // namespace

std::expected<FrameBytes, FrameError> read_frame_body(ByteReader& reader) {
  uint8_t header[4];
  auto got = read_exact_or_end(reader, header);
  if (!got) return std::unexpected(FrameError::from_io(std::move(got.error())));
  if (*got == 0) return std::unexpected(FrameError::closed());
  const uint32_t length =
      static_cast<uint32_t>(header[0]) | (static_cast<uint32_t>(header[1]) << 8) |
      (static_cast<uint32_t>(header[2]) << 16) | (static_cast<uint32_t>(header[3]) << 24);
  if (length > MAX_FRAME) return std::unexpected(FrameError::too_large(length, MAX_FRAME));
  const FrameQuota* quota = reader.frame_quota();
  if (quota && length > quota->largest)
    return std::unexpected(FrameError::too_large(length, quota->largest));

  FrameBudgetHold held(quota ? quota->budget : nullptr);
  FrameBytes body;
  size_t filled = 0;
  while (filled < length) {
    if (filled == body.size()) {
      const size_t grown = std::min<size_t>(length, std::max(kFrameGrowStep, body.size() * 2));
      // The old buffer and the new are both held while the bytes move over.
      if (!held.hold(body.size() + grown))
        return std::unexpected(FrameError::over_budget(length, quota->budget->total(), filled));
      try {
        body.resize(grown);
      } catch (const std::bad_alloc&) {
        // One peer's frame must not end the server: that connection goes.
        return std::unexpected(FrameError::from_io(IoError::os(ENOMEM)));
      }
      (void)held.hold(grown);
    }
    auto n = reader.read_some(std::span(body).subspan(filled));
    if (!n) return std::unexpected(FrameError::from_io(std::move(n.error())));
    if (*n == 0) return std::unexpected(FrameError::from_io(IoError::unexpected_eof()));
    filled += *n;
  }
  return body;
}

std::expected<void, FrameError> discard_rest_of_frame(ByteReader& reader,
                                                      const FrameError& refused) {
  uint8_t sink[kDiscardChunk];
  for (uint64_t left = refused.length - refused.received; left > 0;) {
    auto n = reader.read_some(std::span(sink, std::min<uint64_t>(left, sizeof sink)));
    if (!n) return std::unexpected(FrameError::from_io(std::move(n.error())));
    if (*n == 0) return std::unexpected(FrameError::from_io(IoError::unexpected_eof()));
    left -= *n;
  }
  return {};
}

std::expected<void, FrameError> write_frame_body(ByteWriter& writer,
                                                 std::span<const uint8_t> body) {
  if (body.size() > MAX_FRAME)
    return std::unexpected(FrameError::too_large(body.size(), MAX_FRAME));
  FrameBytes frame(4 + body.size());
  const auto length = static_cast<uint32_t>(body.size());
  for (int i = 0; i < 4; ++i) frame[i] = static_cast<uint8_t>(length >> (8 * i));
  if (!body.empty()) std::memcpy(frame.data() + 4, body.data(), body.size());
  if (auto written = writer.write_all(frame); !written)
    return std::unexpected(FrameError::from_io(written.error()));
  if (auto flushed = writer.flush(); !flushed)
    return std::unexpected(FrameError::from_io(flushed.error()));
  return {};
}

}  // namespace marlinth::ipc
