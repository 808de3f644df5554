#include "base/utf8.hpp"

#include <gtest/gtest.h>

namespace marlinth::base {
namespace {

TEST(Utf8, LossyReplacesEachMaximalSubpart) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain", "plain"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"\xff", "\ufffd"},
      {"a\xe2\x82", "a\ufffd"},  // truncated three-byte form: one U+FFFD
      {"\xe2\x82z", "\ufffdz"},
      {"\xc0\xaf", "\ufffd\ufffd"},                      // overlong
      {"\xed\xa0\x80", "\ufffd\ufffd\ufffd"},            // surrogate
      {"\xf4\x90\x80\x80", "\ufffd\ufffd\ufffd\ufffd"},  // above U+10FFFF
      {"\xf0\x9f\x98\x80", "\U0001F600"},
      {"\xef\xbf\xbd", "\ufffd"},
  };
  for (auto [in, out] : cases) {
    EXPECT_EQ(utf8_lossy(in), out);
    EXPECT_EQ(is_valid_utf8(in), in == out);
  }
  EXPECT_EQ(utf8_length("a\xc3\xa9\xff"), 3u);
}

// ASCII is passed over a word at a time: an ill-formed sequence is found
// wherever it falls after a run of it, and a well-formed one is accepted.
TEST(Utf8, ValidityIsFoundAtEveryPlaceAfterAsciiRuns) {
  const std::string_view tail = "and more plain text after it";
  for (size_t before = 0; before <= 17; ++before) {
    const std::string ascii(before, 'a');
    for (const std::string_view bad : {"\xff", "\x80", "\xe2\x82", "\xc0\xaf", "\xed\xa0\x80"}) {
      EXPECT_FALSE(is_valid_utf8(ascii + std::string(bad) + std::string(tail))) << before;
      EXPECT_FALSE(is_valid_utf8(ascii + std::string(bad))) << before;
    }
    EXPECT_TRUE(is_valid_utf8(ascii + "caf\xc3\xa9 \xf0\x9f\x98\x80" + std::string(tail)));
    EXPECT_TRUE(is_valid_utf8(ascii));
  }
}

TEST(Utf8, EncodesScalarValuesOnly) {
  std::string out;
  for (char32_t cp : {U'A', U'\u00e9', U'\u4e2d', U'\U0010FFFF'}) append_utf8(out, cp);
  EXPECT_EQ(out, "A\u00e9\u4e2d\U0010FFFF");
  out.clear();
  append_utf8(out, 0xD800);
  append_utf8(out, 0x110000);
  EXPECT_EQ(out, "\ufffd\ufffd");
}

}  // namespace
}  // namespace marlinth::base
