#pragma once
// Frames: a 4-byte little-endian body length, then one message body in the
// compact binary encoding. A connection carries frames back to back.
//
// Writing encodes the message and sends header and body in one write, so two
// writers must share a lock per frame. Reading refuses a length above
// MAX_FRAME before reading the body, and grows the body buffer as bytes arrive
// (never to the announced length up front), so a peer that announces 64 MiB
// and sends nothing costs nothing; on a server's connection that growth is
// bounded further, per connection and for all of them (frame_budget.hpp).
// Bytes left after the message are ignored.
//
//   write_frame(writer, Hello{1, 36, "marlinth-cli"});
//   std::expected<HelloReply, FrameError> reply = read_frame<HelloReply>(reader);

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "ipc/byte_stream.hpp"
#include "ipc/codec/codec.hpp"
#include "ipc/frame_bytes.hpp"
#include "ipc/frame_error.hpp"

namespace marlinth::ipc {

// The largest body a frame may carry (64 MiB): above any screen, layout or
// listing the programs send, and small enough to hold in memory.
inline constexpr uint32_t MAX_FRAME = 0x4000000;

// The first step of body growth; doubled as bytes arrive.
inline constexpr size_t kFrameGrowStep = 64 * 1024;

// One frame's body, or Closed at a clean end between frames. Large bodies
// give their memory back to the system when released (frame_bytes.hpp). A
// body the reader's quota or the system has no room for fails (TooLarge,
// OverBudget, or an I/O error of no memory) without ending the process.
[[nodiscard]] std::expected<FrameBytes, FrameError> read_frame_body(ByteReader& reader);

// Reads what is left of a body refused as OverBudget and drops it, holding
// no more than a small buffer: its sender writes a whole frame before it
// reads, so it hears why only once the rest is read. Ends at the body's
// end, or with the reader's failure (its deadline passed, the peer went).
[[nodiscard]] std::expected<void, FrameError> discard_rest_of_frame(ByteReader& reader,
                                                                    const FrameError& refused);

// Sends an encoded body as one frame: TooLarge (nothing written) above MAX_FRAME.
[[nodiscard]] std::expected<void, FrameError> write_frame_body(ByteWriter& writer,
                                                               std::span<const uint8_t> body);

template <typename T>
[[nodiscard]] std::expected<T, FrameError> decode_body(std::span<const uint8_t> body) {
  codec::BodyDecoder in(body);
  auto message = codec::decode<T>(in);
  if (!message) return std::unexpected(FrameError::from_codec(message.error()));
  return std::move(*message);
}

template <typename T>
[[nodiscard]] std::expected<T, FrameError> read_frame(ByteReader& reader) {
  auto body = read_frame_body(reader);
  if (!body) return std::unexpected(std::move(body.error()));
  return decode_body<T>(*body);
}

template <typename T>
[[nodiscard]] std::expected<void, FrameError> write_frame(ByteWriter& writer, const T& message) {
  codec::BodyEncoder out;
  codec::encode(out, message);
  if (out.failure()) return std::unexpected(FrameError::from_codec(*out.failure()));
  return write_frame_body(writer, out.bytes());
}

}  // namespace marlinth::ipc
