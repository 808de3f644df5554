/*
 * Checks the double-quoted form of a text: quotes, backslashes and control characters come out
 * escaped, while single quotes and printable text beyond ASCII stay.
 */
#include "base/quote.hpp"

#include <gtest/gtest.h>

namespace marlinth::base {
namespace {

TEST(Quoted, EscapesWhatCouldEndTheLiteralOrReachTheTerminal) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {"Dark", R"("Dark")"},
      {"", R"("")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\themes", R"("C:\\themes")"},
      {"a\tb\r\n", R"("a\tb\r\n")"},
      {std::string_view("nul\0", 4), R"("nul\0")"},
      {"\x1b[31m", R"("\u{1b}[31m")"},
      {"\x7f", R"("\u{7f}")"},
      {"\xc2\x9b", R"("\u{9b}")"},                                   // C1 CSI
      {"caf\xc3\xa9 \xe2\x9d\xaf", "\"caf\xc3\xa9 \xe2\x9d\xaf\""},  // printable text stays
      {"'single'", R"("'single'")"},
      {"bad\xff", "\"bad\xef\xbf\xbd\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quoted(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace marlinth::base
