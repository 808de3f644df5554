#include "base/hex_digit.hpp"

#include <gtest/gtest.h>

namespace marlinth::base {
namespace {

TEST(HexDigit, BothCasesAreDigitsAndNothingElseIs) {
  struct Case {
    char c;
    int value;
  };
  const Case cases[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15},  {'A', 10},
                        {'F', 15}, {'g', -1}, {'G', -1}, {'/', -1},  {':', -1},
                        {'@', -1}, {'`', -1}, {' ', -1}, {'\0', -1}, {'\xc3', -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(hex_digit_value(c.c), c.value) << static_cast<int>(c.c);
    EXPECT_EQ(is_hex_digit(c.c), c.value >= 0) << static_cast<int>(c.c);
  }
}

}  // namespace
}  // namespace marlinth::base
