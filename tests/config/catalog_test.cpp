/*
 * Checks that the settings catalog agrees with the two things it is built from, a JSON schema and
 * a TOML document of defaults. The `Catalog` tests look at the real catalog; the first works out
 * the expected entries again from the field tables of `Config` and compares them in order. The
 * `CatalogWalk` tests hand small schemas and documents to `catalog_from`, where the document
 * decides which sections and settings exist and the schema describes them. The last tests cover
 * the helpers for descriptions and choices.
 */
#include <future>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/catalog/catalog.hpp"
#include "config/catalog/catalog_walk.hpp"
#include "config/settings/config.hpp"
#include "config/settings/config_fields.hpp"
#include "config/settings/keys.hpp"
#include "config/settings/toml_form.hpp"
#include "toml/parser.hpp"

namespace marlinth::config {
namespace {

using Json = nlohmann::json;
using Tag = SettingKind::Tag;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What the descriptor tables say the catalog holds: every field of every
// section that the defaults write, in declaration order.
struct ExpectedEntry {
  std::string key;
  std::string title;
  std::vector<std::string> platforms;
  bool hidden = false;
};

// The plain type of a row's field, taken from what `get` returns for a record. `declval` is never
// evaluated, so no row or record has to exist.
template <typename Row, typename R>
using RowValue =
    std::remove_cvref_t<decltype(std::declval<const Row&>().get(std::declval<const R&>()))>;

// Appends to `out` in the order of the fields, so that calls for several sections build one list
// in catalog order.
template <SettingsRecord Section>
void expect_section_rows(std::string_view section, std::vector<ExpectedEntry>& out) {
  for_each_field(Section::fields(), [&](const auto& row) {
    using Value = RowValue<std::remove_cvref_t<decltype(row)>, Section>;
    // Defaults can differ by platform, so the one of the platform being built decides whether the
    // setting has a value to show.
    const Value fallback = row.default_for(kBuildPlatform);
    // Decided at compile time: a type for which `is_empty_value` doesn't compile skips the test,
    // and its field is never left out as empty.
    if constexpr (requires { is_empty_value(fallback); }) {
      if (row.presence == Presence::OmitWhenEmpty && is_empty_value(fallback)) return;
    }
    // A default without a TOML form can't stand in the document of defaults, and without a value
    // there the catalog has no entry.
    if (!to_toml_value(fallback)) return;
    // A field without a title is shown under its name, so the expected title is never empty unless
    // the name is.
    ExpectedEntry entry{
        std::string(section) + "." + std::string(row.name),
        row.schema.title.empty() ? std::string(row.name) : std::string(row.schema.title),
        {},
        row.schema.hidden};
    for (std::string_view word : row.schema.platforms) entry.platforms.emplace_back(word);
    out.push_back(std::move(entry));
  });
}

struct Expectation {
  std::vector<std::string> sections;
  std::vector<ExpectedEntry> entries;
};

// A section is noted even if none of its fields gives an entry. Fields of `Config` that aren't
// settings records are passed over.
Expectation expectation_from_tables() {
  Expectation expected;
  for_each_field(Config::fields(), [&](const auto& row) {
    using Value = RowValue<std::remove_cvref_t<decltype(row)>, Config>;
    if constexpr (SettingsRecord<Value>) {
      expected.sections.emplace_back(row.name);
      expect_section_rows<Value>(row.name, expected.entries);
    }
  });
  return expected;
}

TEST(Catalog, EntriesAreTheSettingsOfTheDescriptorTables) {
  const Catalog& built = catalog();
  const Expectation expected = expectation_from_tables();

  std::vector<std::string> sections;
  for (const CatalogSection& section : built.sections) sections.push_back(section.name);
  // Compares order as well as names, so moving a section in the field table has to move it in the
  // catalog too.
  EXPECT_EQ(sections, expected.sections);

  // Stops here on a different count, since the loop indexes both lists with the same `i`.
  ASSERT_EQ(built.entries.size(), expected.entries.size());
  for (size_t i = 0; i < expected.entries.size(); ++i) {
    const SettingEntry& entry = built.entries[i];
    const ExpectedEntry& want = expected.entries[i];
    EXPECT_EQ(entry.key, want.key);
    // `key` repeats what `section` and `name` say, and the three must agree because lookups go by
    // `key` alone.
    EXPECT_EQ(entry.section + "." + entry.name, entry.key);
    EXPECT_EQ(entry.title, want.title) << want.key;
    EXPECT_EQ(entry.platforms, want.platforms) << want.key;
    EXPECT_EQ(entry.hidden, want.hidden) << want.key;
  }
}

TEST(Catalog, EveryKeyActionIsABinding) {
  std::vector<std::string> keys;
  for (const SettingEntry& entry : catalog().entries) {
    if (entry.section != "keys") continue;
    EXPECT_EQ(entry.kind, SettingKind::of(Tag::Binding)) << entry.key;
    EXPECT_EQ(entry.control, "binding");
    keys.push_back(entry.name);
  }
  ASSERT_EQ(keys.size(), kKeyActionCount);
  for (size_t i = 0; i < kKeyActionCount; ++i) {
    // Entry `i` must be the action with the number `i`. The actions therefore have to count up
    // from 0 without gaps, in the order of their settings; a new one goes in the same place in
    // both.
    EXPECT_EQ(keys[i], action_name(static_cast<KeyAction>(i)));
  }
}

TEST(Catalog, EntriesCarryTheSchemaAnnotations) {
  const Catalog& built = catalog();
  ASSERT_FALSE(built.entries.empty());
  // Pins the ends of the order: a section put before "appearance" or after "sync" needs a change
  // here.
  EXPECT_EQ(built.entries.front().section, "appearance");
  EXPECT_EQ(built.entries.back().section, "sync");

  const SettingEntry* columns = built.get("window.columns");
  ASSERT_NE(columns, nullptr);
  EXPECT_EQ(columns->kind, SettingKind::of(Tag::AutoInteger));
  // The number used once the setting is no longer "auto". It must lie within the bounds, as 120
  // does between 20 and 500.
  EXPECT_EQ(columns->manual, 120.0);
  EXPECT_EQ(columns->minimum, 20.0);
  EXPECT_EQ(columns->maximum, 500.0);

  // The theme's "oneOf" ends with a free-form theme name: only the constant
  // texts are choices.
  const SettingEntry* theme = built.get("appearance.theme");
  ASSERT_NE(theme, nullptr);
  ASSERT_TRUE(theme->kind.is(Tag::Choice));
  // Checks the first choice alone, so themes can be added after it. The cursor styles below are
  // compared as a whole list, in order.
  EXPECT_EQ(theme->kind.choices.front().value, "auto");
  EXPECT_EQ(theme->control, "theme");

  const SettingEntry* style = built.get("cursor.style");
  ASSERT_NE(style, nullptr);
  ASSERT_TRUE(style->kind.is(Tag::Choice));
  std::vector<std::string> words;
  for (const SettingChoice& choice : style->kind.choices) words.push_back(choice.value);
  EXPECT_THAT(words, ElementsAre("flame", "block", "beam", "underline"));

  const SettingEntry* family = built.get("font.family");
  ASSERT_NE(family, nullptr);
  EXPECT_EQ(family->kind, SettingKind::of(Tag::List));
  EXPECT_EQ(family->group, "Text");

  // The schema is the generated root schema, kept whole.
  EXPECT_EQ(built.schema["$schema"], "https://json-schema.org/draft/2020-12/schema");
  EXPECT_TRUE(built.schema["properties"].contains("profiles"));
}

TEST(Catalog, IsBuiltOnceAndSharedAcrossThreads) {
  std::vector<std::future<const Catalog*>> callers;
  for (int i = 0; i < 4; ++i) {
    // `std::launch::async` forces a thread for each call. A deferred call would run inside `get()`
    // on this thread, one after another, and test no sharing.
    callers.push_back(std::async(std::launch::async, [] { return &catalog(); }));
  }
  const Catalog* first = &catalog();
  // Equal addresses, not just equal contents, show that one catalog serves them all.
  for (auto& caller : callers) EXPECT_EQ(caller.get(), first);
}

TEST(Catalog, BuildingAgainGivesTheSameCatalog) {
  // `build_catalog` makes a new catalog instead of returning the shared one, so equal parts mean
  // that building depends on nothing that changes between runs.
  const Catalog again = build_catalog();
  EXPECT_EQ(again.sections, catalog().sections);
  EXPECT_EQ(again.entries, catalog().entries);
  EXPECT_EQ(again.schema, catalog().schema);
}

// A small document and schema, for the schema shapes the generated root
// schema does not have.
class CatalogWalk : public ::testing::Test {
 protected:
  // Wraps the given sections in a root object, so a test writes just the part it is about.
  static Catalog walk(const Json& sections, std::string_view document_text) {
    auto document = toml::parse(document_text);
    EXPECT_TRUE(document.has_value());
    return catalog_from(Json{{"type", "object"}, {"properties", sections}}, *document);
  }
  // Returns a reference into `walked`, so callers keep the catalog in a variable; with a temporary
  // the entry would be gone at the end of the statement.
  static const SettingEntry& only(const Catalog& walked) {
    EXPECT_EQ(walked.entries.size(), 1U);
    return walked.entries.front();
  }
};

TEST_F(CatalogWalk, DocumentOrderDrivesAndSchemaOrderPlaysNoPart) {
  // This JSON type keeps object keys sorted, so the schema has "a" before "b" and "a" before "z".
  // The document has them the other way round, and its order must win.
  const Catalog walked =
      walk({{"b", {{"properties", {{"z", {{"type", "integer"}}}, {"a", {{"type", "boolean"}}}}}}},
            {"a", {{"description", "First\nline.\n\nSecond."}, {"properties", Json::object()}}}},
           "b = { z = 1, a = true, unknown = 2 }\nplain = 3\n[a]\nx = 1\n[nothing]\ny = 2\n");
  // `plain` is a number and no section. `nothing` is a table the schema doesn't know: it becomes a
  // section with an empty description, but its setting gives no entry.
  ASSERT_EQ(walked.sections.size(), 3U);
  EXPECT_EQ(walked.sections[0].name, "b");
  EXPECT_EQ(walked.sections[1], (CatalogSection{"a", "First line.\n\nSecond."}));
  EXPECT_EQ(walked.sections[2], (CatalogSection{"nothing", ""}));
  ASSERT_EQ(walked.entries.size(), 2U);
  EXPECT_EQ(walked.entries[0].key, "b.z");
  EXPECT_EQ(walked.entries[0].kind, SettingKind::of(Tag::Integer));
  EXPECT_EQ(walked.entries[1].key, "b.a");
  EXPECT_EQ(walked.entries[1].kind, SettingKind::of(Tag::Bool));
}

TEST_F(CatalogWalk, KindFollowsControlThenChoicesThenType) {
  struct Case {
    Json property;
    SettingKind kind;
  };
  // Two of the four parts have a text as "const" and become choices; the number and the free-form
  // string are dropped.
  const Json one_of = Json::array({{{"const", "a"}, {"description", "The\n  a."}},
                                   {{"const", 3}},
                                   {{"type", "string"}},
                                   {{"const", "b"}}});
  // "binding" and "auto-integer" settle the kind at once, whatever else is there; "slider" and
  // "theme" don't. Next comes a "oneOf" list, even if no choice is left in it, then "enum". The
  // type is looked at last and must be one exact word: a list of types, "Integer" or an unknown
  // one falls back to String.
  for (const auto& [property, kind] : std::initializer_list<Case>{
           {{{"x-control", "binding"}, {"enum", {"x"}}, {"type", "string"}},
            SettingKind::of(Tag::Binding)},
           {{{"x-control", "auto-integer"}, {"oneOf", one_of}}, SettingKind::of(Tag::AutoInteger)},
           {{{"x-control", "slider"}, {"type", "number"}}, SettingKind::of(Tag::Number)},
           {{{"x-control", "theme"}, {"oneOf", one_of}, {"type", "string"}},
            SettingKind::choice({{"a", "The a."}, {"b", ""}})},
           {{{"oneOf", {{{"type", "string"}}, {{"const", false}}}}}, SettingKind::choice({})},
           {{{"enum", {"x", 1, "y"}}}, SettingKind::choice({{"x", ""}, {"y", ""}})},
           {{{"oneOf", "not a list"}, {"enum", {"e"}}}, SettingKind::choice({{"e", ""}})},
           {{{"type", "array"}}, SettingKind::of(Tag::List)},
           {{{"type", {"integer", "null"}}}, SettingKind::of(Tag::String)},
           {{{"type", "object"}}, SettingKind::of(Tag::String)},
           {{{"type", "Integer"}}, SettingKind::of(Tag::String)},
           {Json::object(), SettingKind::of(Tag::String)},
           {true, SettingKind::of(Tag::String)},
       }) {
    // The document says `k = 1` in each case. The value makes the entry appear but has no say in
    // its kind.
    const Catalog walked = walk({{"s", {{"properties", {{"k", property}}}}}}, "s = { k = 1 }");
    EXPECT_EQ(only(walked).kind, kind) << property.dump();
  }
}

TEST_F(CatalogWalk, MembersOfAnotherTypeCountAsAbsent) {
  const Catalog walked = walk({{"s",
                                {{"properties",
                                  {{"k",
                                    {{"title", 5},
                                     {"description", {"x"}},
                                     {"x-control", true},
                                     {"x-keywords", {"one", 2, "three"}},
                                     {"x-platforms", "macos"},
                                     {"x-hidden", "true"},
                                     {"x-ai", true},
                                     {"minimum", -2},
                                     {"maximum", 2.5},
                                     {"x-step", "1"},
                                     {"x-unit", "px"},
                                     {"x-manual", 18446744073709551615ULL}}}}}}}},
                              "[s]\nk = 1\n");
  // A member of the wrong type never fails the walk; it gives the same result as one left out. The
  // title becomes the key's name, the group the section's name, and the category "Advanced".
  const SettingEntry& entry = only(walked);
  EXPECT_EQ(entry.title, "k");
  EXPECT_EQ(entry.description, "");
  EXPECT_EQ(entry.control, std::nullopt);
  EXPECT_EQ(entry.category, "Advanced");
  EXPECT_EQ(entry.group, "s");
  // Lists are filtered by element: the number is dropped and the texts around it stay. A bare text
  // in place of the list, as for the platforms, gives an empty list.
  EXPECT_THAT(entry.keywords, ElementsAre("one", "three"));
  EXPECT_THAT(entry.platforms, IsEmpty());
  EXPECT_FALSE(entry.hidden);
  EXPECT_TRUE(entry.ai);
  EXPECT_FALSE(entry.local);
  EXPECT_EQ(entry.minimum, -2.0);
  EXPECT_EQ(entry.maximum, 2.5);
  EXPECT_EQ(entry.step, std::nullopt);
  EXPECT_EQ(entry.unit, "px");
  // The largest unsigned 64-bit number has no exact double. Both sides round to
  // 18446744073709551616, so they compare equal; reading it as signed would give -1.
  EXPECT_EQ(entry.manual, 18446744073709551615.0);
}

TEST_F(CatalogWalk, CategoryGroupAndLocalFallBackToTheSection) {
  struct Case {
    Json section;  // without "properties"
    Json property;
    std::string category;
    std::string group;
    bool local;
  };
  // Empty texts are treated in different ways. An empty "x-category" is kept as it is, but an
  // empty "x-group" on the setting gives way to the section's group, which is then taken even if
  // it is empty. A setting is local if either level says so with a real `true`; the text "true"
  // and the number 1 don't count.
  for (const auto& [section, property, category, group, local] : std::initializer_list<Case>{
           {Json::object(), Json::object(), "Advanced", "s", false},
           {Json::object(), {{"x-category", ""}, {"x-group", "Own"}}, "", "Own", false},
           {{{"x-group", "Section"}}, {{"x-group", ""}}, "Advanced", "Section", false},
           {{{"x-group", ""}}, {{"x-group", ""}}, "Advanced", "", false},
           {{{"x-group", 3}}, Json::object(), "Advanced", "s", false},
           {{{"x-local", true}}, Json::object(), "Advanced", "s", true},
           {{{"x-local", "true"}}, {{"x-local", true}}, "Advanced", "s", true},
           {Json::object(), {{"x-local", 1}}, "Advanced", "s", false},
       }) {
    // The row is const, so the properties are added to a copy. The messages below print the row as
    // it was written.
    Json with_properties = section;
    with_properties["properties"] = {{"k", property}};
    const Catalog walked = walk({{"s", with_properties}}, "s = { k = 1 }");
    const SettingEntry& entry = only(walked);
    EXPECT_EQ(entry.category, category) << section.dump() << property.dump();
    EXPECT_EQ(entry.group, group) << section.dump() << property.dump();
    EXPECT_EQ(entry.local, local) << section.dump() << property.dump();
  }
}

TEST_F(CatalogWalk, SettingsWithoutADefaultOrASchemaHaveNoEntry) {
  // "unset" is described but has no value in the document; "extra" has a
  // value but no schema; "broken" has a schema of the wrong type.
  const Catalog walked = walk({{"s",
                                {{"properties",
                                  {{"unset", {{"type", "integer"}}},
                                   {"nested", {{"type", "object"}}},
                                   {"broken", "text"}}}}},
                               {"t", true},
                               {"u", {{"properties", "not an object"}}}},
                              "s = { extra = 1, broken = 2, nested = { inner = 1 } }\n"
                              "t = { a = 1 }\nu = { a = 1 }\n[[list]]\na = 1\n");
  // The three are `s`, `t` and `u`. A useless schema doesn't cost a table its section, but the
  // list of tables gives none.
  ASSERT_EQ(walked.sections.size(), 3U);
  EXPECT_EQ(walked.sections[1].name, "t");
  EXPECT_EQ(walked.sections[2].name, "u");
  // A key whose value is a table is one setting, not looked into.
  ASSERT_EQ(walked.entries.size(), 1U);
  EXPECT_EQ(walked.entries[0].key, "s.nested");
}

// The schema here is an array, which has no properties to look up. The section still comes from
// the document, and the schema is stored just as it was given.
TEST_F(CatalogWalk, NoRootPropertiesGivesSectionsWithoutEntries) {
  auto document = toml::parse("a = { b = 1 }");
  ASSERT_TRUE(document.has_value());
  const Catalog walked = catalog_from(Json::array(), *document);
  ASSERT_EQ(walked.sections.size(), 1U);
  EXPECT_THAT(walked.entries, IsEmpty());
  EXPECT_EQ(walked.schema, Json::array());
}

TEST(CatalogTexts, ParagraphsReflowHardLineBreaks) {
  struct Case {
    std::string_view text;
    std::string_view reflowed;
  };
  // A single line break becomes one space and the blanks around it go, wide Unicode spaces
  // included; a blank line stays as a paragraph break. A final newline adds nothing ("c"), but a
  // last line of nothing but spaces is still joined on and leaves "tail " with its space. Broken
  // UTF-8 is copied byte for byte: the cut-off \xe3\x80 begins like U+3000 but isn't trimmed as
  // one.
  for (const auto& [text, reflowed] : std::initializer_list<Case>{
           {"  One line, as it is.  ", "One line, as it is."},
           {"first\nsecond", "first second"},
           {"a  \n   b\r\nc\n", "a b c"},
           {"one\n\ntwo\nlines", "one\n\ntwo lines"},
           {"\u3000wide\u00a0\n\u2003space", "wide space"},
           {"", ""},
           {"end\n\n", "end\n\n"},
           {"tail\u3000\n\u3000\u3000", "tail "},
           {"bad\x80 \n\xe3\x80", "bad\x80 \xe3\x80"},
       }) {
    EXPECT_EQ(paragraphs(text), reflowed) << text;
  }
}

TEST(CatalogTexts, ChoicesComeFromStringConstants) {
  // The description is reflowed in the same way as a section's.
  EXPECT_EQ(choices_of({{"const", "always"}, {"description", "Every\ntime."}}),
            (SettingChoice{"always", "Every time."}));
  // A description of the wrong type leaves the choice in place with an empty text, whereas a
  // constant that is missing or no text means no choice at all.
  EXPECT_EQ(choices_of({{"const", "off"}, {"description", 4}}), (SettingChoice{"off", ""}));
  EXPECT_EQ(choices_of({{"const", 1}}), std::nullopt);
  EXPECT_EQ(choices_of({{"type", "string"}}), std::nullopt);
  // A part that isn't an object is turned down as well, so callers can pass on whatever a list
  // holds.
  EXPECT_EQ(choices_of("const"), std::nullopt);
}

}  // namespace
}  // namespace marlinth::config
