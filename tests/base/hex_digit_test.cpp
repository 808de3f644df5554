/*
 * Checks reading a hex digit to its value, writing a byte as two digits, and that the two
 * directions agree. A character that isn't a digit reads as -1, and the yes-or-no test must match
 * the sign of that value.
 */
#include "base/hex_digit.hpp"

#include <gtest/gtest.h>

#include <string>

namespace marlinth::base {
namespace {

TEST(HexDigit, BothCasesAreDigitsAndNothingElseIs) {
  struct Case {
    char c;
    int value;
  };
  // Most of the refused characters border the accepted ranges: '/' and ':' enclose the decimal
  // digits, '@' and '`' come just before the letters, 'G' and 'g' just after. '\xc3' is negative
  // where char is signed, so it must not be used as an index unconverted.
  const Case cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15},  {'A', 10},
                        {'F', 15}, {'g', -1}, {'G', -1}, {'/', -1},  {':', -1},
                        {'@', -1}, {'`', -1}, {' ', -1}, {'\0', -1}, {'\xc3', -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(hex_digit_value(c.c), c.value) << static_cast<int>(c.c);
    EXPECT_EQ(is_hex_digit(c.c), c.value >= 0) << static_cast<int>(c.c);
  }
}

TEST(HexDigit, BytesAreWrittenHighNibbleFirstInTheAskedCase) {
  struct Case {
    uint8_t byte;
    HexCase letters;
    const char* written;
  };
  const Case cases[] = {
      {0x00, HexCase::Lower, "00"}, {0x09, HexCase::Lower, "09"}, {0x0a, HexCase::Lower, "0a"},
      {0xab, HexCase::Lower, "ab"}, {0xf0, HexCase::Lower, "f0"}, {0xff, HexCase::Lower, "ff"},
      {0xab, HexCase::Upper, "AB"}, {0x2f, HexCase::Upper, "2F"}, {0xff, HexCase::Upper, "FF"},
  };
  for (const Case& c : cases) {
    // Starts with text in place to show that the digits are appended and don't replace it.
    std::string out = "%";
    append_hex_byte(out, c.byte, c.letters);
    EXPECT_EQ(out, std::string("%") + c.written) << static_cast<int>(c.byte);
  }
}

TEST(HexDigit, EveryWrittenDigitReadsBackAsItsNibble) {
  for (unsigned nibble = 0; nibble < 16; ++nibble) {
    for (const HexCase letters : {HexCase::Lower, HexCase::Upper}) {
      EXPECT_EQ(hex_digit_value(hex_digit_char(nibble, letters)), static_cast<int>(nibble));
    }
  }
  // Only the low nibble is written.
  EXPECT_EQ(hex_digit_char(0x3c, HexCase::Upper), 'C');
}

}  // namespace
}  // namespace marlinth::base
