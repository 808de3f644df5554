// The test a snippet passes before the loader keeps it, and its quoted form.
#include <string>

#include <gtest/gtest.h>

#include "config/read/quoted_text.hpp"
#include "config/read/snippet_check.hpp"

namespace marlinth::config {
namespace {

// The count is in units, not bytes: 8192 times the three-byte "\xE2\x82\xAC" is 24576 bytes but
// 8192 characters, which is what the limit tests rely on.
std::string repeat(std::string_view unit, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += unit;
  return out;
}

struct SnippetCase {
  std::string label;
  Snippet snippet;
  // No value means the snippet is accepted; otherwise this is the complete message.
  std::optional<std::string> message;
};

// The defaults pass the check, so a case can break one field and leave the others valid. The
// arguments follow the member order of Snippet, which is filled by position.
Snippet make(std::string name, std::string command = "ls", std::string description = "",
             std::string group = "") {
  return Snippet{std::move(name), std::move(command), std::move(description), std::move(group)};
}

// The name is judged before the command: an empty name with a 9000-character command answers
// "needs a name". Lengths count characters and include surrounding blanks, so 1 + 58 + 1 = 60
// passes and 2 + 58 + 2 = 62 fails, with the blanks kept in the quoted name. Blanks alone count as
// no name at all.
TEST(SettingsReadSnippet, ChecksInOrderAndAnswersTheFirstFault) {
  // One character but four bytes, so 60 of them make 240 bytes; a limit counted in bytes would
  // refuse that name.
  const std::string four_byte = "\xF0\x9F\x98\x80";  // U+1F600
  const std::string cases_name_61 = repeat("n", 61);
  const std::vector<SnippetCase> cases = {
      {"empty entry", Snippet{}, "needs a name"},
      {"blank name", make(" \t "), "needs a name"},
      {"name of 60", make(repeat("n", 60)), std::nullopt},
      {"name of 60 four-byte characters", make(repeat(four_byte, 60)), std::nullopt},
      {"name of 61", make(cases_name_61), std::string("name can't be \"") + cases_name_61 + "\""},
      {"58 and a blank each side", make(std::string(" ") + repeat("n", 58) + " "), std::nullopt},
      {"58 and two blanks each side", make(std::string("  ") + repeat("n", 58) + "  "),
       std::string("name can't be \"  ") + repeat("n", 58) + "  \""},
      {"tab in name", make("a\tb"), "name can't be \"a\\tb\""},
      {"U+0085 in name",
       make("a\xC2\x85"
            "b"),
       "name can't be \"a\\u{85}b\""},
      {"line feed command", make("n", "\n"), "needs a command"},
      {"command of 8192", make("n", repeat("c", 8192)), std::nullopt},
      {"command of 8192 three-byte characters", make("n", repeat("\xE2\x82\xAC", 8192)),
       std::nullopt},
      {"command of 8193", make("n", repeat("c", 8193)), "command is longer than 8192 characters"},
      {"lines and tabs", make("n", "cd /\n\tls\n"), std::nullopt},
      {"carriage returns", make("n", "cd /\r\nls"),
       "command has control characters other than lines and tabs"},
      {"description of 200", make("n", "ls", repeat("d", 200)), std::nullopt},
      {"description of 201", make("n", "ls", repeat("d", 201)),
       "description is longer than 200 characters"},
      {"group of 40", make("n", "ls", "", repeat("g", 40)), std::nullopt},
      {"group of 41", make("n", "ls", "", repeat("g", 41)),
       std::string("group can't be \"") + repeat("g", 41) + "\""},
      {"line feed in group", make("n", "ls", "", "a\nb"), "group can't be \"a\\nb\""},
      {"empty name and long command", make("", repeat("c", 9000)), "needs a name"},
  };
  for (const SnippetCase& c : cases) {
    EXPECT_EQ(check_snippet(c.snippet), c.message) << c.label;
  }
}

TEST(SettingsReadSnippet, TheQuotedFormShowsWhatDoesNotPrint) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {std::string("\t\r\n\0", 4), "\"\\t\\r\\n\\0\""},
      {"\x1b[1m", "\"\\u{1b}[1m\""},
      {"a b", "\"a b\""},
      {"a\xC2\xA0"
       "b",
       "\"a\\u{a0}b\""},  // no-break space
      {"a\xE2\x80\x8B"
       "b",
       "\"a\\u{200b}b\""},  // zero width space (Cf)
      {"a\xE2\x80\xA8"
       "b",
       "\"a\\u{2028}b\""},                           // line separator
      {"e\xCC\x81", "\"e\\u{301}\""},                // combining acute
      {"\xEE\x80\x80", "\"\\u{e000}\""},             // private use
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},  // an emoji prints
  };
  for (const auto& [text, quoted] : cases) {
    EXPECT_EQ(printable_quoted(text), quoted);
  }
}

}  // namespace
}  // namespace marlinth::config
