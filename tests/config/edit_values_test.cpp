// Setting and resetting one value in a settings file's text: each case is the
// text before, the change, and the exact text after (or the error), so any
// byte an edit disturbs shows.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/edit/edit.hpp"
#include "support/case_name.hpp"
#include "toml/parser.hpp"

namespace marlinth::config::edit {
namespace {

// Parses a case's TOML text. Text that doesn't parse marks the test as failed but doesn't stop it,
// so integer 0 stands in and the caller still has a value to pass on.
toml::Value value_of(std::string_view text) {
  auto value = toml::parse_value(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : toml::Value::integer(0);
}

// One row for both suites. A row that expects an error leaves `after` empty, since the tests
// return before comparing it.
struct EditCase {
  std::string name;
  std::string before;
  std::string key;
  // The value to set, or for a reset the default (empty: none), as TOML.
  std::string value;
  std::string after;  // the expected text, when the edit succeeds
  // Comes last and defaults to none, so a row for an edit that succeeds can end at `after`.
  std::optional<EditError> error = std::nullopt;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EditCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const EditCase& c, std::ostream* out) {
  *out << c.name;
}

// An empty fixture of its own for setting, so that its rows are instantiated apart from the reset
// rows, which have the same type but read `value` differently.
class SetValue : public ::testing::TestWithParam<EditCase> {};

// Runs one row through set_value and compares the whole text, so a changed blank, comment or line
// break anywhere fails the case.
TEST_P(SetValue, GivesExactlyTheExpectedText) {
  const EditCase& c = GetParam();
  const auto result = set_value(c.before, c.key, value_of(c.value));
  // The streamed *result is evaluated just when the assertion fails, which is when the result does
  // hold a text. The return keeps the comparison below from running on an error.
  if (c.error) {
    ASSERT_FALSE(result.has_value()) << *result;
    EXPECT_EQ(result.error(), *c.error);
    return;
  }
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(*result, c.after);
}

const std::vector<EditCase> kSetCases{
    {"comment line becomes the live line",
     "# top\n[appearance]\n# The theme.\n# theme = \"auto\"\n\n[font]\n# size = 13.0\n",
     "appearance.theme", "\"lamplight\"",
     "# top\n[appearance]\n# The theme.\ntheme = \"lamplight\"\n\n[font]\n# size = 13.0\n"},
    {"indented comment line loses its indentation", "[appearance]\n    # theme = \"auto\"\n",
     "appearance.theme", "\"lamplight\"", "[appearance]\ntheme = \"lamplight\"\n"},
    {"loosely written comment line matches", "[appearance]\n  #  theme   = \"auto\"   # note\n",
     "appearance.theme", "\"x\"", "[appearance]\ntheme = \"x\"\n"},
    {"comment with no blanks matches", "[appearance]\n#theme=\"auto\"\n", "appearance.theme",
     "\"x\"", "[appearance]\ntheme = \"x\"\n"},
    {"a longer name and a double hash are not the setting",
     "[appearance]\n# theme_x = 1\n## theme = 1\n", "appearance.theme", "\"x\"",
     "[appearance]\ntheme = \"x\"\n# theme_x = 1\n## theme = 1\n"},
    {"CRLF file keeps its line breaks", "[font]\r\n# size = 13.0\r\n# family = []\r\n", "font.size",
     "14", "[font]\r\nsize = 14\r\n# family = []\r\n"},
    {"existing entry keeps its spacing and comment", "[font]\nsize   =  13.0   # mine\n",
     "font.size", "15.5", "[font]\nsize   =  15.5   # mine\n"},
    {"value's own decoration is ignored", "[font]\n# size = 13.0\n", "font.size", "  14  ",
     "[font]\nsize = 14\n"},
    {"missing section goes at the end after an empty line", "[font]\nsize = 14\n", "cursor.style",
     "\"beam\"", "[font]\nsize = 14\n\n[cursor]\nstyle = \"beam\"\n"},
    {"empty text starts with a line break", "", "cursor.style", "\"beam\"",
     "\n[cursor]\nstyle = \"beam\"\n"},
    {"comment above the header is not used", "# size = 1\n[font]\nfamily = []\n", "font.size", "14",
     "# size = 1\n[font]\nfamily = []\nsize = 14\n"},
    {"comment under another header is not used", "[font]\nfamily = []\n\n[cursor]\n# size = 1\n",
     "font.size", "14", "[font]\nfamily = []\nsize = 14\n\n[cursor]\n# size = 1\n"},
    {"comment after a sub-table header is not used", "[font]\n[font.extra]\n# size = 1\n",
     "font.size", "14", "[font]\nsize = 14\n[font.extra]\n# size = 1\n"},
    {"dotted-key section gets the entry", "font.family = []\n", "font.size", "14",
     "font.family = []\nfont.size = 14\n"},
    {"list value", "[font]\n# family = []\n", "font.family", "[\"Menlo\", \"Fira\"]",
     "[font]\nfamily = [\"Menlo\", \"Fira\"]\n"},
    {"section bound to a value", "a = 3\n", "a.b", "1", "",
     EditError{EditErrorKind::NotASection, "a"}},
    {"section bound to an array of tables", "[[a]]\nx = 1\n", "a.b", "1", "",
     EditError{EditErrorKind::NotASection, "a"}},
    {"key without a dot", "", "theme", "1", "", EditError{EditErrorKind::BadKey, "theme"}},
    {"key with an empty name", "", "appearance.", "1", "",
     EditError{EditErrorKind::BadKey, "appearance."}},
    {"key with two dots", "", "appearance.theme.dark", "1", "",
     EditError{EditErrorKind::BadKey, "appearance.theme.dark"}},
    {"key with an empty section", "", ".theme", "1", "",
     EditError{EditErrorKind::BadKey, ".theme"}},
};

// The last argument is GoogleTest's name generator. The names it returns must be unique within the
// suite and hold just ASCII letters, digits and underscores, which matters when adding rows.
INSTANTIATE_TEST_SUITE_P(Cases, SetValue, ::testing::ValuesIn(kSetCases), test_support::CaseName());

// The fixture for resetting, where an empty `value` in a row is meaningful instead of being TOML
// to parse.
class ResetValue : public ::testing::TestWithParam<EditCase> {};

// Takes the same path as the set test, except that the value is an optional default for
// reset_value.
TEST_P(ResetValue, GivesExactlyTheExpectedText) {
  const EditCase& c = GetParam();
  std::optional<toml::Value> default_value;
  // An empty string never reaches value_of, which would report it as a failed parse. It leaves the
  // default unset, and the edit then deletes the line instead of commenting it out.
  if (!c.value.empty()) default_value = value_of(c.value);
  const auto result = reset_value(c.before, c.key, default_value);
  if (c.error) {
    ASSERT_FALSE(result.has_value()) << *result;
    EXPECT_EQ(result.error(), *c.error);
    return;
  }
  ASSERT_TRUE(result.has_value()) << result.error().message();
  EXPECT_EQ(*result, c.after);
}

// With a default, a live line under its header turns into a comment at the same indentation and
// loses its trailing note: `  theme = "x"   # mine` becomes `  # theme = "auto"`. Setting drops
// the indentation of such a comment, so a set after a reset need not restore the old bytes. A
// dotted key at the top level is removed even when a default is given. A key that isn't there is a
// success with the text unchanged, also for `a.b` where `a = 3`, which set_value refuses as
// NotASection.
const std::vector<EditCase> kResetCases{
    {"live line becomes the commented default, indentation kept",
     "[appearance]\n  theme = \"x\"   # mine\nfoo = 1\n", "appearance.theme", "\"auto\"",
     "[appearance]\n  # theme = \"auto\"\nfoo = 1\n"},
    {"without a default the line and its line feed go",
     "[appearance]\n  theme = \"x\"   # mine\nfoo = 1\n", "appearance.theme", "",
     "[appearance]\nfoo = 1\n"},
    {"last line without a line feed", "[appearance]\ntheme = \"x\"", "appearance.theme", "",
     "[appearance]\n"},
    {"CRLF file keeps its line breaks", "[font]\r\nsize = 14\r\nfamily = []\r\n", "font.size",
     "13.0", "[font]\r\n# size = 13.0\r\nfamily = []\r\n"},
    {"value over several lines is covered whole", "[font]\nfamily = [\n  \"a\",\n]\nsize = 1\n",
     "font.family", "[]", "[font]\n# family = []\nsize = 1\n"},
    {"dotted key at the top level goes through the document",
     "appearance.theme = \"x\"\nappearance.other = 1\n", "appearance.theme", "\"auto\"",
     "appearance.other = 1\n"},
    {"key not in the file gives the text unchanged", "# c\n[font]\nsize = 1\n", "appearance.theme",
     "\"auto\"", "# c\n[font]\nsize = 1\n"},
    {"section bound to a value changes nothing", "a = 3\n", "a.b", "", "a = 3\n"},
    {"last entry of an inline table keeps the space before the brace", "x = { a = 1, b = 2 }\n",
     "x.b", "", "x = { a = 1 }\n"},
    {"entry sharing its line is removed through the document", "[s]\na = 1\nb = 2\n", "s.b", "",
     "[s]\na = 1\n"},
    {"bad key", "", "appearance.theme.dark", "", "",
     EditError{EditErrorKind::BadKey, "appearance.theme.dark"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ResetValue, ::testing::ValuesIn(kResetCases),
                         test_support::CaseName());

// The spacing of an entry added inside an inline table is the document
// editor's own; what counts is that both entries read back.
TEST(SetValueInline, InlineTableSectionGetsTheEntry) {
  const auto result = set_value("font = { family = [] }\n", "font.size", toml::Value::integer(14));
  ASSERT_TRUE(result.has_value()) << result.error().message();
  // Reads the edited text back through the parser, so the test depends on the stored values and
  // not on how the new entry is spaced.
  const auto document = toml::parse(*result);
  ASSERT_TRUE(document.has_value()) << *result;
  const toml::InlineTable* font = document->root.get("font")->as_value()->as_inline_table();
  ASSERT_NE(font, nullptr);
  ASSERT_NE(font->get("size"), nullptr);
  ASSERT_NE(font->get("size")->as_integer(), nullptr);
  EXPECT_EQ(*font->get("size")->as_integer(), 14);
  EXPECT_NE(font->get("family"), nullptr);
  // The prefix ends right after the old list, before the separator. It shows that the existing
  // entry kept its bytes and leaves the rest of the line free.
  EXPECT_TRUE(result->starts_with("font = { family = []")) << *result;
}

// The header lacks its closing bracket, so the text can't be parsed and neither edit may return a
// changed text.
TEST(EditErrors, UnparsableTextFailsBothEditsWithTheReadersDescription) {
  const std::string text = "[font\nsize = 1\n";
  const auto set = set_value(text, "font.size", toml::Value::integer(2));
  ASSERT_FALSE(set.has_value());
  EXPECT_EQ(set.error().kind, EditErrorKind::Parse);
  EXPECT_FALSE(set.error().detail.empty());
  // The description is joined into message(), so it must come without a closing line break.
  EXPECT_NE(set.error().detail.back(), '\n');
  EXPECT_TRUE(set.error().message().starts_with("the file has an error to fix first: "));
  const auto reset = reset_value(text, "font.size", std::nullopt);
  ASSERT_FALSE(reset.has_value());
  // Compares kind and detail together, so both edits have to describe the same broken text in the
  // same way.
  EXPECT_EQ(reset.error(), set.error());
}

TEST(EditErrors, MessagesCarryTheirDetail) {
  // The outer parentheses are needed: the preprocessor doesn't treat braces as grouping, so the
  // comma inside them would split the macro's arguments.
  EXPECT_EQ((EditError{EditErrorKind::NotASection, "a"}.message()),
            "a is set to a value in this file, not a section");
  EXPECT_EQ((EditError{EditErrorKind::BadKey, "x.y.z"}.message()),
            "x.y.z isn't a setting name (section.name)");
}

}  // namespace
}  // namespace marlinth::config::edit
