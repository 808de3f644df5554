#pragma once
// Hexadecimal digits, as they are read and as they are written. Read: 0-9,
// a-f and A-F, one nibble each; every other byte, UTF-8 included, is no
// digit. Written: 0-9 and the letters in the case the format asks for (colour
// answers use lower case, percent-encoding upper case).

#include <cstdint>
#include <string>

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

enum class HexCase : uint8_t { Lower, Upper };

// The digit that writes the low nibble of `value`.
constexpr char hex_digit_char(unsigned value, HexCase letters) {
  constexpr char kLower[] = "0123456789abcdef";
  constexpr char kUpper[] = "0123456789ABCDEF";
  return (letters == HexCase::Lower ? kLower : kUpper)[value & 0xF];
}

// Appends `byte` as two digits, the high nibble first.
inline void append_hex_byte(std::string& out, uint8_t byte, HexCase letters) {
  out.push_back(hex_digit_char(byte >> 4, letters));
  out.push_back(hex_digit_char(byte, letters));
}

}  // namespace marlinth::base
