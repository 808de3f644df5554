/*
 * Checks that control characters in a text become visible escapes, in a braced notation by default
 * or a short one on request, while ordinary text passes through.
 */
#include "base/escape.hpp"

#include <gtest/gtest.h>

namespace marlinth::base {
namespace {

TEST(EscapeControls, BothNotations) {
  struct Case {
    std::string input;
    std::string braced;
    std::string short_form;
  };
  // U+009B arrives as two bytes and is escaped as one character. The lone 0xff is not valid UTF-8
  // and comes out as U+FFFD in both notations.
  const Case cases[] = {
      {"plain, tab\tkept", "plain, tab\tkept", "plain, tab\tkept"},
      {"a\nb\rc", "a\\nb\\rc", "a\\nb\\rc"},
      {"\x1b[1m\x7f", "\\u{1b}[1m\\u{7f}", "\\x1b[1m\\x7f"},
      {"\xc2\x9b"
       "C1",
       "\\u{9b}C1", "\\x9bC1"},
      // Line and paragraph separators end lines for some readers of rows.
      {"a\u2028b\u2029c", "a\u2028b\u2029c", "a\\u2028b\\u2029c"},
      {"bad \xff", "bad \xef\xbf\xbd", "bad \xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_controls(c.input), c.braced) << c.input;
    EXPECT_EQ(escape_controls(c.input, Tabs::Keep, EscapeNotation::Short), c.short_form) << c.input;
  }
  // Tabs stay as they are unless asked for otherwise.
  EXPECT_EQ(escape_controls("a\tb", Tabs::Escape), "a\\tb");
}

}  // namespace
}  // namespace marlinth::base
