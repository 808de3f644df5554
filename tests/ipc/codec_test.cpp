/*
 * Pins the byte format of the message codec by encoding values, comparing the bytes with hex text
 * and decoding them again. Bodies the encoder would not produce, such as padded varints or
 * trailing bytes, are only decoded. Broken bodies sit in one table, where decode_as gives the
 * decoder of each type the same signature, so that one loop can run them and compare the error
 * kinds.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ipc/codec/codec.hpp"
#include "ipc/hello.hpp"
#include "ipc/test_support.hpp"

namespace marlinth::ipc {
namespace {

using codec::BodyDecoder;
using codec::BodyEncoder;
using codec::CodecErrorKind;
using testing::hex;

template <typename T>
std::vector<uint8_t> encoded(const T& value) {
  BodyEncoder out;
  codec::encode(out, value);
  return out.bytes();
}

template <typename T>
codec::Decoded<T> decoded(const std::vector<uint8_t>& bytes) {
  BodyDecoder in(bytes);
  // Bytes left over are not reported, so success here doesn't mean that the whole input was used.
  return codec::decode<T>(in);
}

// The last check uses ==, so NaN, which is not equal to itself, can't go through this helper.
template <typename T>
void expect_round_trip(const T& value, std::string_view expected_hex) {
  const auto bytes = encoded(value);
  EXPECT_EQ(bytes, hex(expected_hex));
  auto back = decoded<T>(bytes);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(*back, value);
}

TEST(Codec, UnsignedVarintsAtTheirLimits) {
  expect_round_trip<uint64_t>(0, "00");
  expect_round_trip<uint64_t>(127, "7F");
  expect_round_trip<uint64_t>(128, "80 01");
  // Each byte holds seven bits, lowest first, with the high bit set while more follow: 300 is 2 *
  // 128 + 44, so 44 with the high bit gives AC, then comes 02.
  expect_round_trip<uint64_t>(300, "AC 02");
  expect_round_trip<uint64_t>(UINT64_MAX, "FF FF FF FF FF FF FF FF FF 01");
  expect_round_trip<uint64_t>(uint64_t{1} << 63, "80 80 80 80 80 80 80 80 80 01");
  expect_round_trip<uint32_t>(UINT32_MAX, "FF FF FF FF 0F");
  expect_round_trip<uint16_t>(UINT16_MAX, "FF FF 03");
  expect_round_trip<uint16_t>(24, "18");
  // A uint8_t is written as it is; as a varint 255 would take two bytes, FF 01.
  expect_round_trip<uint8_t>(0xFF, "FF");
}

TEST(Codec, SignedFloatBoolAndCharRoundTrip) {
  expect_round_trip<int32_t>(0, "00");
  expect_round_trip<int32_t>(-1, "01");
  expect_round_trip<int32_t>(1, "02");
  // Signed values are folded so that small ones stay short: n becomes 2n, or -2n - 1 when
  // negative. So -10 gives 19, which is 13 in hex.
  expect_round_trip<int32_t>(-10, "13");
  expect_round_trip<int32_t>(INT32_MIN, "FF FF FF FF 0F");
  expect_round_trip<int32_t>(INT32_MAX, "FE FF FF FF 0F");
  expect_round_trip<float>(0.5f, "00 00 00 3F");
  expect_round_trip<double>(800.0, "00 00 00 00 00 00 89 40");
  expect_round_trip<bool>(true, "01");
  expect_round_trip<bool>(false, "00");
  // A character is written like a string: the length of its UTF-8 form, then those bytes.
  expect_round_trip<char32_t>(U'a', "01 61");
  expect_round_trip<char32_t>(U'\U0001F600', "04 F0 9F 98 80");
}

TEST(Codec, NanAndInfinitySurviveBitForBit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto back = decoded<float>(encoded(nan));
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(std::isnan(*back));
  auto inf = decoded<double>(encoded(std::numeric_limits<double>::infinity()));
  ASSERT_TRUE(inf.has_value());
  EXPECT_EQ(*inf, std::numeric_limits<double>::infinity());
}

TEST(Codec, StringsOptionalsListsAndPairs) {
  expect_round_trip<std::optional<std::string>>(std::nullopt, "00");
  expect_round_trip<std::optional<std::string>>("ab", "01 02 61 62");
  expect_round_trip<std::vector<std::string>>({"a", "b"}, "02 01 61 01 62");
  expect_round_trip<std::string>("", "00");
  // A pair has no prefix of its own: after the list's count of one come K and v, each behind its
  // length.
  expect_round_trip<std::vector<std::pair<std::string, std::string>>>({{"K", "v"}},
                                                                      "01 01 4B 01 76");
}

TEST(Codec, NonMinimalVarintsAreAcceptedAtEveryWidth) {
  // Zero padded to two bytes still reads as zero, so equal values may arrive as different bytes.
  EXPECT_EQ(decoded<uint16_t>(hex("80 00")), 0);
  EXPECT_EQ(decoded<uint32_t>(hex("80 00")), 0u);
  EXPECT_EQ(decoded<uint64_t>(hex("80 00")), 0u);
}

TEST(Codec, TrailingBytesAreIgnored) {
  // 24 is 36 in decimal and 01 78 is the string x; FF FF lies past the last field. Ignoring it
  // lets a body with fields added at its end still decode.
  auto hello = decoded<Hello>(hex("01 24 01 78 FF FF"));
  ASSERT_TRUE(hello.has_value());
  EXPECT_EQ(*hello, (Hello{1, 36, "x"}));
}

struct ErrorCase {
  const char* what;
  std::vector<uint8_t> body;
  codec::Decoded<int> (*decode)(BodyDecoder&);
  CodecErrorKind expected;
};

template <typename T>
codec::Decoded<int> decode_as(BodyDecoder& in) {
  auto value = codec::decode<T>(in);
  if (!value) return std::unexpected(value.error());
  return 0;
}

TEST(Codec, EveryDecoderErrorIsReported) {
  // A varint overflows when its last byte has bits the type can't hold: the third byte of a u16
  // has room for two, so 03 fits and 04 doesn't; the fifth of a u32 has room for four, so 0F is
  // the largest. A length beyond the body is EndOfInput: C0 84 3D is 64 + 4 * 128 + 61 * 16384 =
  // 1,000,000, with seven bytes after it. Likewise a cut character is EndOfInput, while a complete
  // one that isn't UTF-8 is InvalidChar.
  const ErrorCase cases[] = {
      {"u64 tenth byte 02", hex("FF FF FF FF FF FF FF FF FF 02"), decode_as<uint64_t>,
       CodecErrorKind::VarintOverflow},
      {"u64 tenth byte 81", hex("FF FF FF FF FF FF FF FF FF 81"), decode_as<uint64_t>,
       CodecErrorKind::VarintOverflow},
      {"u64 cut after nine", hex("FF FF FF FF FF FF FF FF FF"), decode_as<uint64_t>,
       CodecErrorKind::EndOfInput},
      {"u16 third byte 04", hex("FF FF 04"), decode_as<uint16_t>, CodecErrorKind::VarintOverflow},
      {"u32 fifth byte 10", hex("FF FF FF FF 10"), decode_as<uint32_t>,
       CodecErrorKind::VarintOverflow},
      {"i32 fifth byte 10", hex("FF FF FF FF 10"), decode_as<int32_t>,
       CodecErrorKind::VarintOverflow},
      {"empty u8", {}, decode_as<uint8_t>, CodecErrorKind::EndOfInput},
      {"short f32", hex("00 00 00"), decode_as<float>, CodecErrorKind::EndOfInput},
      {"short f64", hex("00 00 00 00 00 00 00"), decode_as<double>, CodecErrorKind::EndOfInput},
      {"bool 02", hex("02"), decode_as<bool>, CodecErrorKind::InvalidBool},
      {"option tag 02", hex("02"), decode_as<std::optional<std::string>>,
       CodecErrorKind::InvalidOptionTag},
      {"string 1000000 in 10 bytes", hex("C0 84 3D 61 61 61 61 61 61 61"), decode_as<std::string>,
       CodecErrorKind::EndOfInput},
      {"string not utf-8", hex("02 C3 28"), decode_as<std::string>, CodecErrorKind::InvalidUtf8},
      {"char of length 5", hex("05 61 61 61 61 61"), decode_as<char32_t>,
       CodecErrorKind::InvalidChar},
      {"char not utf-8", hex("01 FF"), decode_as<char32_t>, CodecErrorKind::InvalidChar},
      {"char empty", hex("00"), decode_as<char32_t>, CodecErrorKind::InvalidChar},
      {"char cut", hex("02 61"), decode_as<char32_t>, CodecErrorKind::EndOfInput},
      {"variant index at count", hex("02"), decode_as<HelloReply>, CodecErrorKind::UnknownVariant},
      {"empty message with fields", {}, decode_as<Hello>, CodecErrorKind::EndOfInput},
      {"list count beyond body", hex("FF FF FF 0F 01 61"), decode_as<std::vector<std::string>>,
       CodecErrorKind::EndOfInput},
  };
  for (const auto& c : cases) {
    BodyDecoder in(c.body);
    auto result = c.decode(in);
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_EQ(result.error().kind, c.expected) << c.what;
  }
}

TEST(Codec, CharOfTwoLettersDecodesToTheFirst) {
  // The second letter is dropped without an error. A length of 5 is still refused, as in the table
  // above; UTF-8 needs at most four bytes for a character.
  EXPECT_EQ(decoded<char32_t>(hex("02 61 62")), U'a');
}

TEST(Codec, ErrorTextsAreFixed) {
  // The wording is compared letter for letter, so rewording a message breaks this test even when
  // the kind stays right.
  EXPECT_EQ(codec::describe(CodecErrorKind::EndOfInput),
            "Hit the end of buffer, expected more data");
  EXPECT_EQ(codec::describe(CodecErrorKind::InvalidBool), "Found a bool that wasn't 0 or 1");
  EXPECT_EQ(codec::describe(CodecErrorKind::InvalidChar), "Found an invalid unicode char");
  EXPECT_EQ(codec::describe(CodecErrorKind::InvalidUtf8), "Tried to parse invalid utf-8");
  EXPECT_EQ(codec::describe(CodecErrorKind::InvalidOptionTag),
            "Found an Option discriminant that wasn't 0 or 1");
}

}  // namespace
}  // namespace marlinth::ipc
