/*
 * Checks how settings are looked up and turned into text: finding an entry by key, suggesting one
 * for a mistyped key, and writing ranges, values and tables. Most tests run a list of input and
 * expected output through one function, with the input in the failure message. The suggestion
 * rules are tried on a small hand-made catalog, where ties and shared names can be arranged, and
 * then on the real one from `catalog()`. Values are read both from a `Config` and from a parsed
 * document.
 */
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "config/catalog/catalog.hpp"
#include "config/settings/config.hpp"
#include "toml/parser.hpp"
#include "toml/writer.hpp"

namespace marlinth::config {
namespace {

// Makes an entry with nothing but its names set; tests fill in what they need.
SettingEntry entry_named(std::string section, std::string name) {
  SettingEntry entry;
  // The key is joined first, since the next two lines move the strings away: "font" and "size"
  // give "font.size".
  entry.key = section + "." + name;
  entry.section = std::move(section);
  entry.name = std::move(name);
  return entry;
}

// A small catalog whose keys make the suggestion rules visible.
class SmallCatalog : public ::testing::Test {
 protected:
  // The order counts. "aa.bb" comes before "aa.bc" so that a tie has an earlier entry, "rows" is
  // in two sections so that the bare name is ambiguous, and "font.size" is last because the line
  // below the loop hides the last entry.
  SmallCatalog() {
    for (auto [section, name] : std::initializer_list<std::pair<const char*, const char*>>{
             {"mouse", "wheel_lines"},
             {"paste", "history"},
             {"aa", "bb"},
             {"aa", "bc"},
             {"window", "rows"},
             {"grid", "rows"},
             {"font", "size"},
         }) {
      small.entries.push_back(entry_named(section, name));
    }
    small.entries.back().hidden = true;
  }
  // Turns a missing suggestion into "(none)", so that the table can compare plain text.
  std::string suggested(std::string_view key) const {
    const SettingEntry* entry = small.suggest(key);
    return entry ? entry->key : "(none)";
  }
  Catalog small;
};

TEST_F(SmallCatalog, GetMatchesWholeKeysByteForByte) {
  ASSERT_NE(small.get("paste.history"), nullptr);
  EXPECT_EQ(small.get("paste.history")->name, "history");
  // Compares addresses: `get` returns a pointer into `entries`, not to a copy.
  EXPECT_EQ(small.get("font.size"), &small.entries.back());  // hidden, found all the same
  EXPECT_EQ(small.get("Paste.history"), nullptr);
  EXPECT_EQ(small.get("paste"), nullptr);
  EXPECT_EQ(small.get("history"), nullptr);
  // Neither half of a key is enough, and an empty key or an empty catalog gives null, so callers
  // must test the result.
  EXPECT_EQ(small.get(""), nullptr);
  EXPECT_EQ(Catalog{}.get("paste.history"), nullptr);
}

TEST_F(SmallCatalog, SuggestsTheNearestKeyOrTheOnlyOneOfThatName) {
  struct Case {
    std::string_view typed;
    std::string_view suggestion;
  };
  // Two rules are at work. A key within a few edits wins, here up to 2: "mouse.whee_lines!" lacks
  // an "l" and has a "!" too many. With no key that near, the typed text is compared with the bare
  // names and must fit exactly one: "size" is 5 edits from "font.size" but is its whole name,
  // while "wheel" is no entry's name.
  for (const auto& [typed, suggestion] : std::initializer_list<Case>{
           {"paste.history", "paste.history"},  // a key itself: distance 0
           {"paste.histroy", "paste.history"},  // a swap costs 2
           {"mouse.wheel_line", "mouse.wheel_lines"},
           {"mouse.whee_lines!", "mouse.wheel_lines"},
           {"Paste.History", "paste.history"},    // case counts: 2 edits
           {"aa.bx", "aa.bb"},                    // a tie at 1: the earlier entry
           {"aa.xy", "aa.bb"},                    // a tie at 2
           {"wheel_lines", "mouse.wheel_lines"},  // far from every key, one of that name
           {"size", "font.size"},
           {"rows", "(none)"},  // far from every key, two of that name
           {"wheel", "(none)"},
           {"zzzz.zzzzzzz", "(none)"},
       }) {
    EXPECT_EQ(suggested(typed), suggestion) << typed;
  }
  EXPECT_EQ(Catalog{}.suggest("paste.history"), nullptr);
}

TEST(CatalogLookups, SuggestOnTheRealCatalog) {
  const Catalog& built = catalog();
  const SettingEntry* near = built.suggest("mouse.wheel_line");
  ASSERT_NE(near, nullptr);
  EXPECT_EQ(near->key, "mouse.wheel_lines");
  // "terminal." alone is 9 characters, too far for the distance rule, so this is found by name. It
  // holds only while no other section has a setting called "scrollback".
  const SettingEntry* bare = built.suggest("scrollback");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->key, "terminal.scrollback");
  EXPECT_EQ(built.get("mouse.Wheel_lines"), nullptr);
}

TEST(CatalogLookups, EditDistanceCountsCharacters) {
  struct Case {
    std::string_view a;
    std::string_view b;
    size_t distance;
  };
  // Characters are code points, not bytes: the four-byte emoji against "x" is one edit. An edit
  // inserts, removes or replaces one character, so "kitten" to "sitting" is 3 (two replaced, one
  // added) and the swapped "ab" is 2.
  for (const auto& [a, b, distance] : std::initializer_list<Case>{
           {"", "", 0},
           {"", "abc", 3},
           {"abcd", "", 4},
           {"kitten", "sitting", 3},
           {"ab", "ba", 2},
           {"Case", "case", 1},
           {"caf\u00e9", "caf\u00e8", 1},
           {"\u00e9t\u00e9", "ete", 2},
           {"\xf0\x9f\x98\x80", "x", 1},
           {"flaw", "lawn", 2},
       }) {
    EXPECT_EQ(edit_distance(a, b), distance) << a << " / " << b;
    // The distance must be the same in both directions.
    EXPECT_EQ(edit_distance(b, a), distance) << b << " / " << a;
  }
}

TEST(CatalogLookups, OnPlatformMatchesThePlatformWords) {
  struct Case {
    std::vector<std::string> platforms;
    bool macos;
    bool linux_too;
    bool windows;
  };
  // An empty list means every platform. Otherwise a word must match exactly: "Linux" with a
  // capital does not, and an unknown word such as "bsd" matches none of the three.
  for (const auto& [platforms, macos, linux_too, windows] : std::initializer_list<Case>{
           {{}, true, true, true},
           {{"macos"}, true, false, false},
           {{"macos", "windows"}, true, false, true},
           {{"linux"}, false, true, false},
           {{"Linux", "bsd"}, false, false, false},
       }) {
    SettingEntry entry = entry_named("s", "k");
    entry.platforms = platforms;
    EXPECT_EQ(entry.on_platform(Platform::MacOs), macos);
    EXPECT_EQ(entry.on_platform(Platform::Linux), linux_too);
    EXPECT_EQ(entry.on_platform(Platform::Windows), windows);
  }
}

TEST(CatalogLookups, RangeTextWritesTheBounds) {
  struct Case {
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::optional<std::string> text;
  };
  // Whole numbers lose their decimal point, negative zero loses its sign, and very large or small
  // bounds are written out without an exponent. With neither bound there is no text at all, rather
  // than an empty one.
  for (const auto& [minimum, maximum, text] : std::initializer_list<Case>{
           {0.0, 100.0, "from 0 to 100"},
           {std::nullopt, 1.5, "at most 1.5"},
           {1.0, std::nullopt, "at least 1"},
           {-0.0, 0.25, "from 0 to 0.25"},
           {-3.0, 1e20, "from -3 to 100000000000000000000"},
           {0.1, std::nullopt, "at least 0.1"},
           {1e-7, std::nullopt, "at least 0.0000001"},
           {std::nullopt, std::nullopt, std::nullopt},
       }) {
    SettingEntry entry = entry_named("s", "k");
    entry.minimum = minimum;
    entry.maximum = maximum;
    EXPECT_EQ(range_text(entry), text);
  }
  EXPECT_EQ(range_text(*catalog().get("font.size")), "from 6 to 72");
}

// Writes the value as TOML, so strings show their quotes and the word "(none)" can't be mistaken
// for one.
std::string setting_text(const Config& config, std::string_view key) {
  const std::optional<toml::Value> value = get_setting(config, key);
  return value ? toml::to_string(*value) : "(none)";
}

TEST(CatalogLookups, GetSettingReadsTheTomlForm) {
  Config config = Config::defaults();
  // These two differ from the defaults to show that the values come from the given config.
  config.mouse.wheel_lines = 7;
  config.font.family = {"Iosevka", "Menlo"};
  struct Case {
    std::string_view key;
    std::string_view text;
  };
  // A key is exactly a section and a name. One part, three parts, an empty half or another case
  // gives no value. A float keeps its decimal ("13.0"), so its type survives the text.
  for (const auto& [key, text] : std::initializer_list<Case>{
           {"mouse.wheel_lines", "7"},
           {"font.size", "13.0"},
           {"font.family", R"(["Iosevka", "Menlo"])"},
           {"window.columns", R"("auto")"},
           {"keys.copy", R"("Ctrl+Shift+C")"},
           {"font", "(none)"},
           {"nothing.size", "(none)"},
           {"font.size.extra", "(none)"},
           {"font.", "(none)"},
           {".size", "(none)"},
           {"Font.size", "(none)"},
       }) {
    EXPECT_EQ(setting_text(config, key), text) << key;
  }
}

TEST(CatalogLookups, GetSettingInADocumentGivesOnlyPlainValues) {
  // The odd spacing and the comments are deliberate: they are what the parser keeps beside a
  // value, and what the lookup has to leave behind.
  auto document = toml::parse(
      "top = 1\n"
      "s = { a = 1 , t = { x = 2 } }  # note\n"
      "[h]\n"
      "b = \"text\"   # after\n"
      "[h.sub]\n"
      "c = 3\n"
      "[[list]]\n"
      "d = 4\n");
  ASSERT_TRUE(document.has_value());
  struct Case {
    std::string_view key;
    std::string_view text;
  };
  // An inline table such as `s.t` is a value and is returned; a table with its own header, such as
  // `h.sub`, is not.
  for (const auto& [key, text] : std::initializer_list<Case>{
           {"s.a", "1"},
           {"s.t", "{ x = 2 }"},
           {"h.b", R"("text")"},
           {"h.sub", "(none)"},   // a table, not a plain value
           {"list.d", "(none)"},  // a list of tables
           {"top.x", "(none)"},   // not a table
           {"s.missing", "(none)"},
       }) {
    const std::optional<toml::Value> value = get_setting(*document, key);
    EXPECT_EQ(value ? toml::to_string(*value) : "(none)", text) << key;
    // The returned value carries no spacing or comment of its old place, so it can be written
    // elsewhere without them.
    if (value) {
      EXPECT_EQ(value->decor().prefix, std::nullopt) << key;
      EXPECT_EQ(value->decor().suffix, std::nullopt) << key;
    }
  }
}

TEST(CatalogLookups, DefaultDiffersByPlatformOnlyForFontsAndKeys) {
  const Catalog& built = catalog();
  struct Case {
    std::string_view key;
    bool differs;
  };
  for (const auto& [key, differs] : std::initializer_list<Case>{
           {"font.family", true},
           {"font.size", false},
           {"keys.copy", true},
           {"keys.paste_alt", true},  // "none" on two platforms, a key on the third
           {"mouse.wheel_lines", false},
           {"quick_terminal.hotkey", false},
       }) {
    // `get` gives null for a key the catalog lacks, so a renamed setting stops the test here
    // instead of at the dereference.
    const SettingEntry* entry = built.get(key);
    ASSERT_NE(entry, nullptr) << key;
    EXPECT_EQ(default_differs_by_platform(*entry), differs) << key;
  }
  // No value on any platform: three nones are equal.
  EXPECT_FALSE(default_differs_by_platform(entry_named("nothing", "here")));
}

TEST(CatalogLookups, TableToTomlTextWritesOneTableAsADocument) {
  // Two profiles serve two cases: the first has a table below it with a header, the second an
  // inline table inside an array.
  auto document = toml::parse(
      "[[profiles]]\n"
      "name = \"remote\"  # the host\n"
      "host = \"*.example.com\"\n"
      "env = { A = \"1\" }\n"
      "[profiles.extra]\n"
      "x = 1\n"
      "[[profiles]]\n"
      "name = \"other\"\n"
      "inline = [{ name = \"a\", tab = { title = \"t\" } }]\n");
  ASSERT_TRUE(document.has_value());
  const toml::ArrayOfTables* profiles = document->root.get("profiles")->as_array_of_tables();
  ASSERT_NE(profiles, nullptr);

  // The table becomes the root of its own document, so the header `[profiles.extra]` shrinks to
  // `[extra]`. Comments on its lines are kept.
  const std::string text = table_to_toml_text(profiles->tables[0]);
  EXPECT_EQ(text,
            "name = \"remote\"  # the host\n"
            "host = \"*.example.com\"\n"
            "env = { A = \"1\" }\n"
            "[extra]\n"
            "x = 1\n");
  auto reread = toml::parse(text);
  ASSERT_TRUE(reread.has_value());
  // The four are `name`, `host`, `env` and `extra`; the nested table counts as one.
  EXPECT_EQ(reread->root.size(), 4U);

  // `inline` must belong to the second profile. Were it found at the root, `list` would be null
  // and the next check would fail.
  const toml::Value* list =
      document->root.get("inline") ? nullptr : profiles->tables[1].get("inline")->as_value();
  ASSERT_NE(list, nullptr);
  const toml::InlineTable* element = list->as_array()->values[0].as_inline_table();
  ASSERT_NE(element, nullptr);
  // The values keep the spacing they had inside the braces.
  auto alone = toml::parse(table_to_toml_text(*element));
  ASSERT_TRUE(alone.has_value());
  ASSERT_EQ(alone->root.size(), 2U);
  EXPECT_EQ(*alone->root.get("name")->as_value()->as_string(), "a");
  EXPECT_EQ(toml::to_string(*alone->root.get("tab")->as_value()), "{ title = \"t\" }");

  // A table without entries gives an empty text, with no header or newline.
  EXPECT_EQ(table_to_toml_text(toml::Table{}), "");
  EXPECT_EQ(table_to_toml_text(toml::InlineTable{}), "");
}

}  // namespace
}  // namespace marlinth::config
