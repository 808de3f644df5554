#pragma once
// The writing half of the compact binary encoding: a growable byte buffer that
// every encode operation appends to.
//
// Wire forms: u8 is one raw byte; u16/u32/u64, counts and lengths are unsigned
// LEB128 in their shortest form; i32 is zigzag-mapped, then a u32; floats are
// their IEEE bytes, little-endian; strings and byte sequences are a u64 length
// and the bytes. Appending cannot fail. The one failure an encoding can meet is
// a recursive value nested deeper than the decoder would accept: that is
// recorded once here (`failure()`), so the frame writer sends nothing a peer
// would refuse.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ipc/codec/codec_error.hpp"

namespace marlinth::ipc::codec {

class BodyEncoder {
 public:
  void encode_u8(uint8_t value) { bytes_.push_back(value); }
  void encode_bool(bool value) { bytes_.push_back(value ? 1 : 0); }
  void encode_u16(uint16_t value) { encode_varint(value); }
  void encode_u32(uint32_t value) { encode_varint(value); }
  void encode_u64(uint64_t value) { encode_varint(value); }
  void encode_i32(int32_t value);
  void encode_f32(float value);
  void encode_f64(double value);
  void encode_char(char32_t value);
  void encode_string(std::string_view text);
  void encode_bytes(std::span<const uint8_t> bytes);
  void encode_len(uint64_t count) { encode_varint(count); }
  void encode_variant(uint32_t index) { encode_varint(index); }

  // Nesting of recursive values, mirrored from the decoder's bound.
  bool enter();
  void leave() { --depth_; }
  void fail(CodecErrorKind kind);
  const std::optional<CodecError>& failure() const { return failure_; }

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> take() && { return std::move(bytes_); }

 private:
  // Most values carried (lengths, counts, indices, a cell's character) are
  // below 128 and take one byte, written here without a call.
  void encode_varint(uint64_t value) {
    if (value < 0x80) {
      bytes_.push_back(static_cast<uint8_t>(value));
    } else {
      encode_long_varint(value);
    }
  }
  void encode_long_varint(uint64_t value);

  std::vector<uint8_t> bytes_;
  unsigned depth_ = 0;
  std::optional<CodecError> failure_;
};

}  // namespace marlinth::ipc::codec
