#include "base/byte_scan.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace marlinth::base {
namespace {

size_t first_non_ascii_at(const std::string& text) {
  const auto* begin = reinterpret_cast<const uint8_t*>(text.data());
  return static_cast<size_t>(find_first_non_ascii(begin, begin + text.size()) - begin);
}

// Every place a word can put the byte sought, in runs shorter and longer than
// a word: the answer is the first one, also when others follow it in the same
// word, and the end when there is none.
TEST(ByteScan, FindsTheFirstByteOfTheClassWhereverItLies) {
  for (size_t length = 0; length <= 20; ++length) {
    const std::string ascii(length, 'a');
    EXPECT_EQ(first_non_ascii_at(ascii), length) << length;
    for (size_t at = 0; at < length; ++at) {
      std::string text = ascii;
      text[at] = '\xc3';
      if (at + 1 < length) text[at + 1] = '\xa9';
      if (at + 3 < length) text[at + 3] = '\xff';
      EXPECT_EQ(first_non_ascii_at(text), at) << length << " " << at;
    }
  }
}

}  // namespace
}  // namespace marlinth::base
