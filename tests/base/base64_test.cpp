#include "base/base64.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace marlinth::base {
namespace {

TEST(Base64, EncodesWithPadding) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("h"), "aA==");
  EXPECT_EQ(base64_encode("hi"), "aGk=");
  EXPECT_EQ(base64_encode("hi!"), "aGkh");
  EXPECT_EQ(base64_encode(std::string_view("\xff\xfe\x00", 3)), "//4A");
}

// Text already in the buffer stays; slices of whole 3-byte groups, appended
// one after another, give the text of the whole data.
TEST(Base64, AppendsSlicesThatJoinUpToTheWhole) {
  const std::string data = "any carnal pleasure.";
  for (size_t slice : {3u, 6u, 9u, 18u, 21u}) {
    std::string out = "head:";
    for (size_t at = 0; at < data.size(); at += slice)
      base64_append(out, std::string_view(data).substr(at, slice));
    EXPECT_EQ(out, "head:" + base64_encode(data)) << slice;
  }
  EXPECT_EQ(base64_encode(data), "YW55IGNhcm5hbCBwbGVhc3VyZS4=");
}

TEST(Base64, DecodesUnderEitherRule) {
  struct Case {
    std::string_view text;
    std::optional<std::string> checked;
    std::optional<std::string> lenient;
  };
  const Case cases[] = {
      {"aGk=", "hi", "hi"},
      {"aGk", "hi", "hi"},
      {"aGkh", "hi!", "hi!"},
      {"", "", ""},
      {"aG\r\n k", "hi", "hi"},
      {"//4A", std::string("\xff\xfe\x00", 3), std::string("\xff\xfe\x00", 3)},
      // Only line feed, carriage return and space are skipped leniently.
      {"aG\tk", "hi", std::nullopt},
      // The lenient rule ends at the first '=' and ignores the rest.
      {"aGk=garbage*", std::nullopt, "hi"},
      {"aGk===", std::nullopt, "hi"},
      {"aA==aA==", std::nullopt, "h"},
      // A lone sixth of a byte is dropped leniently.
      {"a", std::nullopt, ""},
      {"aGkha", std::nullopt, "hi!"},
      // Spaces off the 4-character grid, and a bad byte after whole groups.
      {"YW55 IGNh\ncm5h bCBwbGVh c3VyZS4=", "any carnal pleasure.", "any carnal pleasure."},
      {"YW55IGNhcm5hbCBwbGVh*3VyZS4=", std::nullopt, std::nullopt},
      {"a-b", std::nullopt, std::nullopt},
      {"aGk!", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64_decode(c.text), c.checked) << c.text;
    EXPECT_EQ(base64_decode(c.text, Base64Rules::Lenient), c.lenient) << c.text;
  }
}

TEST(Base64, StreamCutAnywhereDecodesAsTheWhole) {
  const std::string_view texts[] = {"aGVsbG8gd29ybGQ=tail*", "aG\r\nVs bG8", "aGVs*bG8"};
  for (std::string_view text : texts) {
    const auto whole = base64_decode(text, Base64Rules::Lenient);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      Base64Stream stream;
      std::string out;
      stream.append(text.substr(0, cut), out);
      const bool valid = stream.append(text.substr(cut), out);
      EXPECT_EQ(valid ? std::optional(out) : std::nullopt, whole) << text << " cut at " << cut;
    }
  }
  Base64Stream stream;
  std::string out;
  EXPECT_TRUE(stream.append("aG\nk=", out));
  EXPECT_EQ(stream.characters(), 3u);
}

TEST(Base64, AlphabetExcludesPaddingAndUrlCharacters) {
  for (char c : std::string_view("AZaz09+/")) EXPECT_TRUE(is_base64_char(c)) << c;
  for (char c : std::string_view("=-_ \n*")) EXPECT_FALSE(is_base64_char(c)) << c;
}

}  // namespace
}  // namespace marlinth::base
