/*
 * Turns text into unsigned integers through one shared loop, which takes the base and the largest
 * allowed value. The 16-bit parser narrows a 64-bit result that its bound has already made fit.
 */
#include "base/parse_number.hpp"

#include <limits>
#include <optional>

#include "base/hex_digit.hpp"

namespace marlinth::base {
namespace {

std::optional<unsigned> digit_value(char c, unsigned base) {
  const int value = hex_digit_value(c);
  if (value < 0 || static_cast<unsigned>(value) >= base) return std::nullopt;
  return static_cast<unsigned>(value);
}

[[nodiscard]] std::expected<uint64_t, NumberError> parse_unsigned(std::string_view text,
                                                                  unsigned base, uint64_t max) {
  if (text.empty()) return std::unexpected(NumberError::Empty);
  // One plus is dropped, so a second one fails as a digit. A lone "+" leaves nothing and counts as
  // InvalidDigit, not Empty.
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::unexpected(NumberError::InvalidDigit);
  uint64_t value = 0;
  bool too_large = false;
  for (char c : text) {
    auto digit = digit_value(c, base);
    if (!digit) return std::unexpected(NumberError::InvalidDigit);
    if (too_large) continue;
    // Tested before multiplying, so nothing wraps. With max 65535 and base 10, value 6553 takes a
    // digit 5, as 65530 / 10 is 6553, but not a 6, as 65529 / 10 is 6552.
    if (value > (max - *digit) / base)
      too_large = true;
    else
      value = value * base + *digit;
  }
  if (too_large) return std::unexpected(NumberError::TooLarge);
  return value;
}

}  // namespace

std::string_view describe(NumberError error) {
  switch (error) {
    case NumberError::Empty:
      return "cannot parse integer from empty string";
    case NumberError::InvalidDigit:
      return "invalid digit found in string";
    case NumberError::TooLarge:
      return "number too large to fit in target type";
  }
  return "bad number";
}

std::expected<uint16_t, NumberError> parse_u16(std::string_view text) {
  auto value = parse_unsigned(text, 10, std::numeric_limits<uint16_t>::max());
  if (!value) return std::unexpected(value.error());
  return static_cast<uint16_t>(*value);
}

std::expected<uint64_t, NumberError> parse_u64(std::string_view text) {
  return parse_unsigned(text, 10, std::numeric_limits<uint64_t>::max());
}

std::expected<uint64_t, NumberError> parse_hex_u64(std::string_view text) {
  return parse_unsigned(text, 16, std::numeric_limits<uint64_t>::max());
}

}  // namespace marlinth::base
