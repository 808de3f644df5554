#pragma once
// Whole numbers written in text, as command lines and identifiers give them:
// an optional leading "+", then one or more digits (leading zeros allowed),
// nothing else. Every digit is checked before overflow is reported, so
// "99999x" is an invalid digit, not a number too large.

#include <cstdint>
#include <expected>
#include <string_view>

namespace marlinth::base {

enum class NumberError {
  Empty,
  InvalidDigit,
  TooLarge,
};
std::string_view describe(NumberError error);

// Decimal.
[[nodiscard]] std::expected<uint16_t, NumberError> parse_u16(std::string_view text);
[[nodiscard]] std::expected<uint64_t, NumberError> parse_u64(std::string_view text);
// Hexadecimal digits of either case.
[[nodiscard]] std::expected<uint64_t, NumberError> parse_hex_u64(std::string_view text);

}  // namespace marlinth::base
