#include "base/trim.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace marlinth::base {
namespace {

TEST(Trim, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string_view text;
    std::string_view trimmed;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\n ", ""},
      {"  a b  ", "a b"},
      {"\v\f\rv\r\v", "v"},              // every ASCII white space
      {"\034fs\037", "\034fs\037"},      // separators are not White_Space
      {"\u3000wide\u3000", "wide"},      // ideographic space, three bytes
      {"\u00a0nbsp\u2029", "nbsp"},      // no-break space, paragraph separator
      {"x\u200b", "x\u200b"},            // zero width space is not White_Space
      {"\xe3\x80 cut", "\xe3\x80 cut"},  // a cut-off character is not white space
      {"end \xa0", "end \xa0"},          // a lone continuation byte stays
      {"\xc3\xa9 \xc3\xa9", "\xc3\xa9 \xc3\xa9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
  }
}

}  // namespace
}  // namespace marlinth::base
