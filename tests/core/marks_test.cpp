/*
 * Checks how the parameters of an OSC sequence become a mark, and the file URL helpers used along
 * the way. Sequences are written as plain text, split by the local parse function and handed to
 * parse_mark, which fills an optional that stays empty when the sequence is no mark. The other
 * tests call the URL and percent functions directly, each with a table of inputs and exact
 * results.
 */
#include "core/marks.hpp"

#include <gtest/gtest.h>

#include "core/blocks.hpp"

namespace marlinth::core {
namespace {

// The sequence as the pre-scanner hands it over: split at every ';'.
std::optional<Mark> parse(std::string_view sequence) {
  std::vector<std::string_view> params;
  size_t start = 0;
  while (true) {
    const size_t end = sequence.find(';', start);
    params.push_back(sequence.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  std::optional<Mark> mark;
  parse_mark(params, mark);
  return mark;
}

using namespace prompt_kind;

mark::Prompt prompt(PromptKind kind, std::vector<std::string> params = {}) {
  return {kind, std::move(params)};
}

// The number must match as text, so "0133" is no mark. An exit code that is no int, or is too
// large for one, stays in the parameters: 2147483648 is one above the maximum. Bytes that are not
// UTF-8 are repaired in parameters, but as the prompt letter they make the whole mark invalid. The
// lowest int is written as a subtraction because 2147483648 alone does not fit an int. A ';'
// inside a URL or notification is put back, while "9;9" takes a path and strips quotes and outer
// blanks.
TEST(ParseMark, Table) {
  struct Case {
    std::string_view sequence;
    std::optional<Mark> expected;
  };
  Report working;
  working.state = ProgramState::Working;
  working.progress = 50;
  const Case cases[] = {
      {"133", std::nullopt},
      {"133;A", prompt(PromptStart{})},
      {"133;B", prompt(CommandStart{})},
      {"133;C;cmdline_url=ls%20-l", prompt(OutputStart{}, {"cmdline_url=ls%20-l"})},
      {"133;", std::nullopt},
      {"133;AB", std::nullopt},
      {"133;\xc3\xa9", prompt(Other{U'\u00e9'})},
      {"133;a", prompt(Other{U'a'})},
      {"133;\xff", std::nullopt},
      {"133;D;0;aid=5", prompt(CommandFinished{0}, {"aid=5"})},
      {"133;D;+7", prompt(CommandFinished{7})},
      {"133;D;-1", prompt(CommandFinished{-1})},
      {"133;D;2147483647", prompt(CommandFinished{2147483647})},
      {"133;D;-2147483648", prompt(CommandFinished{-2147483647 - 1})},
      {"133;D;x", prompt(CommandFinished{}, {"x"})},
      {"133;D;2147483648", prompt(CommandFinished{}, {"2147483648"})},
      {"133;D;+", prompt(CommandFinished{}, {"+"})},
      {"133;D", prompt(CommandFinished{})},
      {"133;D;\xff;1", prompt(CommandFinished{}, {"\xef\xbf\xbd", "1"})},
      {"133;D;3;\xff", prompt(CommandFinished{3}, {"\xef\xbf\xbd"})},
      {"133;A;k=\xff", prompt(PromptStart{}, {"k=\xef\xbf\xbd"})},
      {"7", std::nullopt},
      {"7;file://h/a;b", mark::WorkingDirectory{"file://h/a;b"}},
      {"9;9", std::nullopt},
      {"9;9;\"\"", std::nullopt},
      {"9;9;\"C:\\x\"", mark::WorkingDirectory{"file:///C:/x"}},
      {"9;9;  /home/a b \t", mark::WorkingDirectory{"file:///home/a%20b"}},
      {"9", mark::Notification{9, ""}},
      {"9;4;1;50", mark::Notification{9, "4;1;50"}},
      {"9;99", mark::Notification{9, "99"}},
      {"99", mark::Notification{99, ""}},
      {"99;i=1;Hi", mark::Notification{99, "i=1;Hi"}},
      {"777;notify;T;B", mark::Notification{777, "notify;T;B"}},
      {"777;\xff", mark::Notification{777, "\xef\xbf\xbd"}},
      {"7501;state=working:progress=50", mark::ProgramStatus{working}},
      {"7501;state=bogus", std::nullopt},
      {"7501", std::nullopt},
      {"7501;state=working;x=1", std::nullopt},
      {"", std::nullopt},
      {"52;c;aGk=", std::nullopt},
      {"0133;A", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse(c.sequence), c.expected) << c.sequence;
  }
  // No parameters make no mark, and what the slot held before is gone.
  std::optional<Mark> held = prompt(PromptStart{});
  // The slot is filled beforehand because parse always starts with an empty one and could not show
  // that an old mark is cleared.
  parse_mark({}, held);
  EXPECT_EQ(held, std::nullopt);
}

// The pair is host and path. Only the path is decoded, so "h%41" stays. The slash before a drive
// letter is dropped ("/C:/x y" becomes "C:/x y"), but "1:" is no drive and keeps it. A malformed
// escape is kept as text, while one that decodes to invalid UTF-8 makes the URL fail.
TEST(FileUrl, Parse) {
  using Parts = std::pair<std::string, std::string>;
  struct Case {
    std::string_view url;
    std::optional<Parts> expected;
  };
  const Case cases[] = {
      {"file:///C:/x%20y", Parts{"", "C:/x y"}},
      {"file://host", Parts{"host", "/"}},
      {"FILE:///x", std::nullopt},
      {"file:///%FF", std::nullopt},
      {"file:///a%2", Parts{"", "/a%2"}},
      {"file://h%41/x", Parts{"h%41", "/x"}},
      {"file://box/home/%c3%a9", Parts{"box", "/home/\xc3\xa9"}},
      {"file:///c:", Parts{"", "c:"}},
      {"file:///1:/x", Parts{"", "/1:/x"}},
      {"file:/x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_file_url(c.url), c.expected) << c.url;
}

// Backslashes become slashes, and a leading slash is added only where none is present; that is why
// a path with two of them ends up with four after "file:". Bytes are escaped one by one in upper
// case, so a two-byte character gives two escapes. '%' is escaped as well, or decoding would
// change the path.
TEST(FileUrl, FromPath) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"C:\\Users\\a b", "file:///C:/Users/a%20b"},
      {"/tmp/\xc3\xa9", "file:///tmp/%C3%A9"},
      {"", "file:///"},
      {"rel/x~_-.:", "file:///rel/x~_-.:"},
      {"\\\\srv\\share", "file:////srv/share"},
      {"/a%b?#", "file:///a%25b%3F%23"},
  };
  for (auto [path, url] : cases) EXPECT_EQ(path_to_file_url(path), url) << path;
}

// Unlike parse_file_url, this never fails: an incomplete escape stays in the text, and a lone 0xff
// turns into U+FFFD. Hex digits are read in either case.
TEST(PercentDecode, KeepsMalformedEscapesAndRepairsUtf8) {
  EXPECT_EQ(percent_decode("a%2Fb%zz%4"), "a/b%zz%4");
  EXPECT_EQ(percent_decode("%c3%A9"), "\xc3\xa9");
  EXPECT_EQ(percent_decode("ls%20%FF"), "ls \xef\xbf\xbd");
  EXPECT_EQ(percent_decode("%"), "%");
}

}  // namespace
}  // namespace marlinth::core
