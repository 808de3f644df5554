/*
 * Appends values to a growing byte buffer in the form that BodyDecoder reads, so a change to
 * either must be matched in the other. Variable-size values are written as a varint length and
 * then their bytes. The methods return no errors; a failure is recorded in the encoder instead.
 */
#include "ipc/codec/body_encoder.hpp"

#include <bit>
#include <cstring>

#include "ipc/codec/body_decoder.hpp"

namespace marlinth::ipc::codec {

void BodyEncoder::encode_long_varint(uint64_t value) {
  // Ten groups of seven bits are enough for any 64-bit value.
  uint8_t scratch[10];
  size_t used = 0;
  // Every byte but the last gets the high bit: 300 becomes AC 02.
  while (value >= 0x80) {
    scratch[used++] = static_cast<uint8_t>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  scratch[used++] = static_cast<uint8_t>(value);
  bytes_.insert(bytes_.end(), scratch, scratch + used);
}

void BodyEncoder::encode_i32(int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  // Zigzag keeps small negative numbers short. The shift by 31 gives all ones for a negative value
  // and zero otherwise, so -2 becomes 3 and 2 becomes 4.
  encode_varint((bits << 1) ^ static_cast<uint32_t>(value >> 31));
}

void BodyEncoder::encode_f32(float value) {
  const auto bits = std::bit_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void BodyEncoder::encode_f64(double value) {
  const auto bits = std::bit_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void BodyEncoder::encode_char(char32_t value) {
  uint8_t utf8[4];
  size_t length = 0;
  const auto cp = static_cast<uint32_t>(value);
  // The ranges choose the shortest UTF-8 form, and the length is known only afterwards. U+20AC
  // takes the three-byte branch and gives E2 82 AC, written after a length of 3.
  if (cp < 0x80) {
    utf8[length++] = static_cast<uint8_t>(cp);
  } else if (cp < 0x800) {
    utf8[length++] = static_cast<uint8_t>(0xC0 | (cp >> 6));
    utf8[length++] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    utf8[length++] = static_cast<uint8_t>(0xE0 | (cp >> 12));
    utf8[length++] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    utf8[length++] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
  } else {
    utf8[length++] = static_cast<uint8_t>(0xF0 | (cp >> 18));
    utf8[length++] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
    utf8[length++] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    utf8[length++] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
  }
  encode_varint(length);
  bytes_.insert(bytes_.end(), utf8, utf8 + length);
}

void BodyEncoder::encode_string(std::string_view text) {
  encode_varint(text.size());
  bytes_.insert(bytes_.end(), text.begin(), text.end());
}

void BodyEncoder::encode_bytes(std::span<const uint8_t> bytes) {
  encode_varint(bytes.size());
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

bool BodyEncoder::enter() {
  // The same limit as the decoder's, so nesting that is accepted here can also be read back. On
  // false the depth is unchanged and no leave is due.
  if (depth_ >= kMaxDepth) {
    fail(CodecErrorKind::TooDeep);
    return false;
  }
  ++depth_;
  return true;
}

void BodyEncoder::fail(CodecErrorKind kind) {
  // Keeps the first failure, as later ones may only follow from it.
  if (!failure_) failure_ = CodecError{kind};
}

}  // namespace marlinth::ipc::codec
