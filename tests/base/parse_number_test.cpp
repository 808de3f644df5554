/*
 * Checks that number parsing accepts one grammar in decimal and hexadecimal: an optional plus
 * sign, then nothing but digits, with leading zeros allowed. A table drives the 16-bit parser, and
 * single checks cover the 64-bit ones at their limits.
 */
#include "base/parse_number.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <string_view>

namespace marlinth::base {
namespace {

TEST(ParseNumber, OneSyntaxForEveryWidthAndBase) {
  struct Case {
    std::string_view text;
    std::expected<uint64_t, NumberError> u16;
  };
  // "99999999x" passes 65535 well before its last character, yet the bad digit is what gets
  // reported.
  const Case cases[] = {
      {"0", 0},
      {"+65535", 65535},
      {"00065535", 65535},
      {"65536", std::unexpected(NumberError::TooLarge)},
      {"", std::unexpected(NumberError::Empty)},
      {"+", std::unexpected(NumberError::InvalidDigit)},
      {"-", std::unexpected(NumberError::InvalidDigit)},
      {"-3", std::unexpected(NumberError::InvalidDigit)},
      {"1 ", std::unexpected(NumberError::InvalidDigit)},
      {"99999999x", std::unexpected(NumberError::InvalidDigit)},
  };
  for (const auto& c : cases) {
    auto got = parse_u16(c.text);
    ASSERT_EQ(got.has_value(), c.u16.has_value()) << c.text;
    if (got)
      EXPECT_EQ(*got, *c.u16) << c.text;
    else
      EXPECT_EQ(got.error(), c.u16.error()) << c.text;
  }
  EXPECT_EQ(parse_u64("18446744073709551615"), 18446744073709551615u);
  EXPECT_EQ(parse_u64("18446744073709551616"), std::unexpected(NumberError::TooLarge));
  EXPECT_EQ(parse_u64("1f"), std::unexpected(NumberError::InvalidDigit));
  // Seventeen digits still fit here because two are leading zeros; the next text has seventeen
  // significant ones and would need 65 bits.
  EXPECT_EQ(parse_hex_u64("+00FFffffFFFFffff0"), 0xffffffffffffff0u);
  EXPECT_EQ(parse_hex_u64("1234567890abcdef0"), std::unexpected(NumberError::TooLarge));
  EXPECT_EQ(parse_hex_u64("0x1"), std::unexpected(NumberError::InvalidDigit));
}

}  // namespace
}  // namespace marlinth::base
