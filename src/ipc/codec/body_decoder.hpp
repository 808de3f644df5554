#pragma once
// The reading half of the compact binary encoding: a cursor over one frame
// body. Every operation consumes bytes from the front, never reads past the
// end, and on failure returns a `CodecError` after which the caller stops.
//
// Declared lengths are never trusted: a string, char or byte sequence is
// checked against the bytes that remain before anything is allocated. Bytes
// left after a message are not an error. Recursive values count their nesting
// through `enter`/`leave`, bounded by kMaxDepth.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "ipc/codec/codec_error.hpp"

namespace marlinth::ipc::codec {

template <typename T>
using Decoded = std::expected<T, CodecError>;

// Deep enough for any layout a person builds, shallow enough that walking a
// value of this depth recursively is safe on every thread's stack.
inline constexpr unsigned kMaxDepth = 256;

// A list reserves room for at most this many bytes of elements ahead of the
// elements that actually arrive, so a forged count costs nothing.
inline constexpr size_t kMaxListReserveBytes = 1024 * 1024;

// Varint limits: most bytes, and the largest value of the last allowed byte.
struct VarintWidth {
  unsigned max_bytes;
  uint8_t last_byte_max;
};
inline constexpr VarintWidth kVarint16{3, 0x03};
inline constexpr VarintWidth kVarint32{5, 0x0F};
inline constexpr VarintWidth kVarint64{10, 0x01};

class BodyDecoder {
 public:
  explicit BodyDecoder(std::span<const uint8_t> body)
      : next_(body.data()), end_(body.data() + body.size()) {}

  [[nodiscard]] Decoded<uint8_t> decode_u8();
  [[nodiscard]] Decoded<bool> decode_bool();
  [[nodiscard]] Decoded<uint16_t> decode_u16();
  [[nodiscard]] Decoded<uint32_t> decode_u32();
  [[nodiscard]] Decoded<uint64_t> decode_u64();
  [[nodiscard]] Decoded<int32_t> decode_i32();
  [[nodiscard]] Decoded<float> decode_f32();
  [[nodiscard]] Decoded<double> decode_f64();
  [[nodiscard]] Decoded<char32_t> decode_char();
  [[nodiscard]] Decoded<std::string> decode_string();
  [[nodiscard]] Decoded<std::vector<uint8_t>> decode_bytes();
  // True when a value follows.
  [[nodiscard]] Decoded<bool> decode_option_tag();
  [[nodiscard]] Decoded<uint64_t> decode_len() { return decode_u64(); }
  [[nodiscard]] Decoded<uint32_t> decode_variant(uint32_t count);

  size_t remaining() const { return static_cast<size_t>(end_ - next_); }

  // Enters one level of a recursive value; TooDeep past kMaxDepth.
  [[nodiscard]] Decoded<void> enter();
  void leave() { --depth_; }

 private:
  [[nodiscard]] Decoded<uint64_t> decode_varint(VarintWidth width);
  [[nodiscard]] Decoded<std::span<const uint8_t>> take(uint64_t count);

  const uint8_t* next_;
  const uint8_t* end_;
  unsigned depth_ = 0;
};

}  // namespace marlinth::ipc::codec
