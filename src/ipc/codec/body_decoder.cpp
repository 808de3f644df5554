/*
 * Decodes the primitive values of a frame body by moving one cursor towards its end. Integers
 * wider than a byte, lengths and variant indexes go through decode_varint, while floats and
 * counted bytes go through take; both check the end before they read. The typed methods add their
 * own checks on top, and a failure may leave the cursor past bytes already consumed, so decoding
 * can't resume after one.
 */
#include "ipc/codec/body_decoder.hpp"
#include "ipc/expected_map.hpp"

#include <bit>
#include <cstring>
#include <string_view>

#include "base/utf8.hpp"

namespace marlinth::ipc::codec {

namespace {

std::unexpected<CodecError> fail(CodecErrorKind kind) {
  return std::unexpected(CodecError{kind});
}

std::string_view as_chars(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// The count is compared as 64 bits before it is narrowed or added to the pointer, so no length can
// wrap round. The result is a view into the body, not a copy, and callers copy what they keep.
Decoded<std::span<const uint8_t>> BodyDecoder::take(uint64_t count) {
  if (count > remaining()) return fail(CodecErrorKind::EndOfInput);
  std::span<const uint8_t> taken(next_, static_cast<size_t>(count));
  next_ += count;
  return taken;
}

// Each byte holds seven bits, lowest group first, and its high bit says that another follows. The
// bytes AC 02 give 0x2C + (2 << 7) = 300.
Decoded<uint64_t> BodyDecoder::decode_varint(VarintWidth width) {
  uint64_t value = 0;
  for (unsigned i = 0; i < width.max_bytes; ++i) {
    if (next_ == end_) return fail(CodecErrorKind::EndOfInput);
    const uint8_t byte = *next_++;
    if (i + 1 == width.max_bytes) {
      // The last allowed byte has room only for the bits left over: a 16-bit value has two after
      // 14, so at most 3. The same limit refuses a continuation bit there.
      if (byte > width.last_byte_max) return fail(CodecErrorKind::VarintOverflow);
      return value | (static_cast<uint64_t>(byte) << (7 * i));
    }
    value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) return value;
  }
  return value;  // unreachable: the loop returns at its last byte
}

Decoded<uint8_t> BodyDecoder::decode_u8() {
  if (next_ == end_) return fail(CodecErrorKind::EndOfInput);
  return *next_++;
}

Decoded<bool> BodyDecoder::decode_bool() {
  auto byte = decode_u8();
  if (!byte) return std::unexpected(byte.error());
  if (*byte > 1) return fail(CodecErrorKind::InvalidBool);
  return *byte == 1;
}

Decoded<uint16_t> BodyDecoder::decode_u16() {
  // The width's limits have already kept the value within 16 bits, so the cast loses nothing.
  return map_value(decode_varint(kVarint16), [](uint64_t v) { return static_cast<uint16_t>(v); });
}

Decoded<uint32_t> BodyDecoder::decode_u32() {
  return map_value(decode_varint(kVarint32), [](uint64_t v) { return static_cast<uint32_t>(v); });
}

Decoded<uint64_t> BodyDecoder::decode_u64() {
  return decode_varint(kVarint64);
}

Decoded<int32_t> BodyDecoder::decode_i32() {
  return map_value(decode_u32(),
                   [](uint32_t v) { return static_cast<int32_t>((v >> 1) ^ (0u - (v & 1))); });
}

Decoded<float> BodyDecoder::decode_f32() {
  auto bytes = take(4);
  if (!bytes) return std::unexpected(bytes.error());
  uint32_t bits = 0;
  // Floats are fixed-size and little-endian, not varints.
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>((*bytes)[i]) << (8 * i);
  return std::bit_cast<float>(bits);
}

Decoded<double> BodyDecoder::decode_f64() {
  auto bytes = take(8);
  if (!bytes) return std::unexpected(bytes.error());
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>((*bytes)[i]) << (8 * i);
  return std::bit_cast<double>(bits);
}

Decoded<char32_t> BodyDecoder::decode_char() {
  auto length = decode_u64();
  if (!length) return std::unexpected(length.error());
  // A UTF-8 character has at most four bytes. Testing this before take makes an overlong length
  // InvalidChar even when the body is too short to hold it.
  if (*length >= 5) return fail(CodecErrorKind::InvalidChar);
  auto bytes = take(*length);
  if (!bytes) return std::unexpected(bytes.error());
  const std::string_view text = as_chars(*bytes);
  // An empty text must be refused here, since next_char below needs a character to read.
  if (text.empty() || !base::is_valid_utf8(text)) return fail(CodecErrorKind::InvalidChar);
  size_t pos = 0;
  return base::next_char(text, pos);
}

Decoded<std::string> BodyDecoder::decode_string() {
  auto length = decode_u64();
  if (!length) return std::unexpected(length.error());
  auto bytes = take(*length);
  if (!bytes) return std::unexpected(bytes.error());
  const std::string_view text = as_chars(*bytes);
  if (!base::is_valid_utf8(text)) return fail(CodecErrorKind::InvalidUtf8);
  return std::string(text);
}

Decoded<std::vector<uint8_t>> BodyDecoder::decode_bytes() {
  auto length = decode_u64();
  if (!length) return std::unexpected(length.error());
  auto bytes = take(*length);
  if (!bytes) return std::unexpected(bytes.error());
  return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

Decoded<bool> BodyDecoder::decode_option_tag() {
  auto byte = decode_u8();
  if (!byte) return std::unexpected(byte.error());
  if (*byte > 1) return fail(CodecErrorKind::InvalidOptionTag);
  return *byte == 1;
}

Decoded<uint32_t> BodyDecoder::decode_variant(uint32_t count) {
  auto index = decode_u32();
  if (!index) return std::unexpected(index.error());
  // Valid indexes run from 0 to count - 1, so a count of 0 refuses every index.
  if (*index >= count) return fail(CodecErrorKind::UnknownVariant);
  return *index;
}

Decoded<void> BodyDecoder::enter() {
  // A refused enter leaves the depth as it was, so leave belongs only after an enter that
  // succeeded.
  if (depth_ >= kMaxDepth) return fail(CodecErrorKind::TooDeep);
  ++depth_;
  return {};
}

}  // namespace marlinth::ipc::codec
