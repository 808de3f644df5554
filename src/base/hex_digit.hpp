#pragma once
// Hexadecimal digits as they are read: 0-9, a-f and A-F, one nibble each;
// every other byte, UTF-8 included, is no digit.

namespace marlinth::base {

// The value of a hex digit, 0 to 15; -1 for any other byte.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr bool is_hex_digit(char c) {
  return hex_digit_value(c) >= 0;
}

}  // namespace marlinth::base
