/*
 * Checks how single values are judged and read against the setting catalog, without loading a
 * file. The tables hold TOML source text: the helpers look up the setting's entry and parse the
 * text, then check_value() must return the exact complaint or nothing. Other tests cover
 * parse_value_text(), which turns what somebody types into a value for a given setting, and
 * expected_text(), which supplies the words after "must be" in those complaints.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/catalog/catalog.hpp"
#include "config/load/value_check.hpp"
#include "toml/parser.hpp"
#include "toml/writer.hpp"

namespace marlinth::config {
namespace {

// Throws on an unknown key, so a misspelt row ends the test with the key's name instead of a null
// pointer being followed.
const SettingEntry& entry(std::string_view key) {
  const SettingEntry* found = catalog().get(key);
  if (found == nullptr) throw std::runtime_error("no catalog entry " + std::string(key));
  return *found;
}

// Parses one TOML value. Text that does not parse is a mistake in the test itself, so it throws
// and does not count as a rejected value.
toml::Value value(std::string_view text) {
  auto parsed = toml::parse_value(text);
  if (!parsed) throw std::runtime_error("bad test value " + std::string(text));
  return std::move(*parsed);
}

// The value is TOML source, so a string carries its own quotes. No message means the value is
// accepted.
struct CheckCase {
  const char* key;
  const char* value;
  std::optional<std::string> message;
};

// Both ends of a range are allowed: 6 and 72.0 pass and 73 does not. A value of the wrong type is
// told the type and the range, one that is merely out of range only the range. Hexadecimal counts
// by its amount, so 0x14 (20) passes and 0x15 (21) fails, and the message repeats it as it was
// written.
const CheckCase kChecks[] = {
    {"font.size", "14", std::nullopt},
    {"font.size", "6", std::nullopt},
    {"font.size", "72.0", std::nullopt},
    {"font.size", "73", "font.size must be from 6 to 72, not 73"},
    {"font.size", "\"big\"", "font.size must be a number from 6 to 72, not \"big\""},
    // A NaN or an infinity is no size at all.
    {"font.size", "nan", "font.size must be a number from 6 to 72, not nan"},
    {"font.size", "+inf", "font.size must be a number from 6 to 72, not +inf"},
    {"font.size", "-inf", "font.size must be a number from 6 to 72, not -inf"},
    {"mouse.wheel_lines", "0x14", std::nullopt},
    {"mouse.wheel_lines", "0x15", "mouse.wheel_lines must be from 1 to 20, not 0x15"},
    {"mouse.wheel_lines", "\"3\"",
     "mouse.wheel_lines must be a whole number from 1 to 20, not \"3\""},
    {"ai.enabled", "true", std::nullopt},
    {"ai.enabled", "1", "ai.enabled must be true or false, not 1"},
    {"keys.copy", "\"Ctrl+Shift+C\"", std::nullopt},
    {"keys.copy", "\"none\"", std::nullopt},
    {"keys.copy", "\"Ctrl+Shift+Bogus\"", "keys.copy: Bogus isn't a modifier or a key"},
    {"keys.copy", "5", "keys.copy must be a key binding, like \"Cmd+Shift+C\", or \"none\", not 5"},
    {"font.family", "[\"Menlo\", \"Monaco\"]", std::nullopt},
    {"font.family", "\"Menlo\"",
     "font.family must be a list of strings, like [\"a\", \"b\"], not \"Menlo\""},
};

TEST(LoadValues, CheckValueJudgesLikeTheReaders) {
  for (const CheckCase& row : kChecks) {
    EXPECT_EQ(check_value(entry(row.key), value(row.value)), row.message)
        << row.key << " = " << row.value;
  }
}

TEST(LoadValues, ChoiceListsEveryWord) {
  const SettingEntry& style = entry("cursor.style");
  ASSERT_TRUE(style.kind.is(SettingKind::Tag::Choice));
  // Built from the catalog, so a new cursor style needs no change here. The first word gets only
  // its quotes and later ones a comma before them: a and b become "a", "b".
  std::string words;
  for (const SettingChoice& choice : style.kind.choices) {
    words += (words.empty() ? "\"" : ", \"") + choice.value + "\"";
  }
  EXPECT_EQ(expected_text(style), "one of " + words);
  EXPECT_EQ(check_value(style, value("3")), "cursor.style must be one of " + words + ", not 3");
}

TEST(LoadValues, UnknownThemeNamesTheThemes) {
  auto message = check_value(entry("appearance.theme"), value("\"No Such Theme\""));
  // Stops here when there is no message, because the lines below look inside it. Only its start
  // and end are compared, which leaves the list of themes free to change.
  ASSERT_TRUE(message.has_value());
  EXPECT_TRUE(message->starts_with("appearance.theme must be ")) << *message;
  EXPECT_TRUE(message->ends_with(", not \"No Such Theme\"")) << *message;
}

// `typed` is raw text as entered, with no TOML quotes needed; `toml` is how the resulting value is
// written out.
struct TextCase {
  const char* key;
  const char* typed;
  const char* toml;
};

// Text that is a TOML value is taken as one, so 42 stays a number even for a string setting and
// 0x10 keeps its form. Other text becomes a string as it stands: the lone opening quote is part of
// it, and the writer then puts single quotes around it. For a list setting, a single word, bare or
// quoted, becomes a list of one.
const TextCase kTexts[] = {
    {"font.size", "  14  ", "14"},
    {"mouse.wheel_lines", "0x10", "0x10"},
    {"ai.enabled", "true", "true"},
    {"ai.model", "Claude Sonnet", "\"Claude Sonnet\""},
    {"ai.model", "", "\"\""},
    {"ai.model", "\"unclosed", "'\"unclosed'"},
    {"ai.model", "42", "42"},
    {"font.family", "Menlo", "[\"Menlo\"]"},
    {"font.family", "\"Menlo\"", "[\"Menlo\"]"},
    {"font.family", "[\"Menlo\"]", "[\"Menlo\"]"},
    {"font.family", "[\"Menlo\", \"Monaco\"]", "[\"Menlo\", \"Monaco\"]"},
};

TEST(LoadValues, TypedTextBecomesTheValueItStandsFor) {
  for (const TextCase& row : kTexts) {
    const toml::Value parsed = parse_value_text(entry(row.key), row.typed);
    // Compared in written form, which tells the number 42 from the string "42" and 0x10 from 16.
    EXPECT_EQ(toml::to_string(parsed), row.toml) << row.key << " <- " << row.typed;
  }
}

// These phrases have to read well after "must be", as in: font.size must be a number from 6 to 72.
// A setting that takes fractions says "a number", one that does not says "a whole number".
TEST(LoadValues, ExpectedTextByKind) {
  EXPECT_EQ(expected_text(entry("ai.enabled")), "true or false");
  EXPECT_EQ(expected_text(entry("font.size")), "a number from 6 to 72");
  EXPECT_EQ(expected_text(entry("mouse.wheel_lines")), "a whole number from 1 to 20");
  EXPECT_EQ(expected_text(entry("ai.model")), "a string");
  EXPECT_EQ(expected_text(entry("keys.copy")), "a key binding, like \"Cmd+Shift+C\", or \"none\"");
}

}  // namespace
}  // namespace marlinth::config
