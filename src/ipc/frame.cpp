#include "ipc/frame.hpp"

#include <algorithm>
#include <cstring>

namespace marlinth::ipc {

std::expected<FrameBytes, FrameError> read_frame_body(ByteReader& reader) {
  uint8_t header[4];
  auto got = read_exact_or_end(reader, header);
  if (!got) return std::unexpected(FrameError::from_io(std::move(got.error())));
  if (*got == 0) return std::unexpected(FrameError::closed());
  const uint32_t length =
      static_cast<uint32_t>(header[0]) | (static_cast<uint32_t>(header[1]) << 8) |
      (static_cast<uint32_t>(header[2]) << 16) | (static_cast<uint32_t>(header[3]) << 24);
  if (length > MAX_FRAME) return std::unexpected(FrameError::too_large(length));

  FrameBytes body;
  size_t filled = 0;
  while (filled < length) {
    if (filled == body.size())
      body.resize(std::min<size_t>(length, std::max(kFrameGrowStep, body.size() * 2)));
    auto n = reader.read_some(std::span(body).subspan(filled));
    if (!n) return std::unexpected(FrameError::from_io(std::move(n.error())));
    if (*n == 0) return std::unexpected(FrameError::from_io(IoError::unexpected_eof()));
    filled += *n;
  }
  return body;
}

std::expected<void, FrameError> write_frame_body(ByteWriter& writer,
                                                 std::span<const uint8_t> body) {
  if (body.size() > MAX_FRAME) return std::unexpected(FrameError::too_large(body.size()));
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
