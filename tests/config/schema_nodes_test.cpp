// The node rules the settings types share: the optional form, bounds, whole
// and fractional numbers, enumerations and theme names.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/schema/schema_context.hpp"
#include "config/schema/theme_name_schema.hpp"
#include "config/schema/type_schema.hpp"
#include "config/themes/builtin_themes.hpp"
#include "config/themes/theme_store.hpp"
#include "theme_file_text.hpp"

namespace marlinth::config {
namespace {

using nlohmann::json;

// `node` and `expected` are JSON text and are parsed before they are compared, so spacing and the
// order of members in them don't matter. The order inside an array does: null must come last where
// it is added.
struct NullableCase {
  const char* name;
  const char* node;
  const char* expected;
};

// Next to forms that gain null stand forms that already allow it, which must come back unchanged,
// so that null is never listed twice. A `oneOf`, or an `anyOf` without a null branch, isn't
// extended in place but becomes the first branch of a new `anyOf`.
constexpr NullableCase kNullable[] = {
    {"true stays", "true", "true"},
    {"false is null", "false", R"({"type": "null"})"},
    {"type gains null", R"({"type": "boolean"})", R"({"type": ["boolean", "null"]})"},
    {"null type unchanged", R"({"type": "null"})", R"({"type": "null"})"},
    {"type list gains null", R"({"type": ["string", "integer"]})",
     R"({"type": ["string", "integer", "null"]})"},
    {"type list with null unchanged", R"({"type": ["string", "null"]})",
     R"({"type": ["string", "null"]})"},
    {"const becomes enum", R"({"const": "a"})", R"({"enum": ["a", null]})"},
    {"const null removed", R"({"const": null})", R"({})"},
    {"enum gains null", R"({"type": "string", "enum": ["a", "b"]})",
     R"({"type": ["string", "null"], "enum": ["a", "b", null]})"},
    {"enum with null unchanged", R"({"enum": ["a", null]})", R"({"enum": ["a", null]})"},
    {"oneOf wrapped", R"({"oneOf": [{"const": "a"}]})",
     R"({"anyOf": [{"oneOf": [{"const": "a"}]}, {"type": "null"}]})"},
    {"nullable anyOf unchanged", R"({"anyOf": [{"type": "integer"}, {"type": "null"}]})",
     R"({"anyOf": [{"type": "integer"}, {"type": "null"}]})"},
    {"anyOf without null wrapped", R"({"anyOf": [{"type": "integer"}]})",
     R"({"anyOf": [{"anyOf": [{"type": "integer"}]}, {"type": "null"}]})"},
};

TEST(SchemaNodes, OptionalForm) {
  for (const NullableCase& c : kNullable) {
    EXPECT_EQ(nullable_node(json::parse(c.node)), json::parse(c.expected)) << c.name;
  }
}

TEST(SchemaNodes, NumericNodesAndNumbers) {
  EXPECT_TRUE(is_numeric_node(uint8_node()));
  // The type may also be a list: an optional integer still counts as numeric.
  EXPECT_TRUE(is_numeric_node(json{{"type", {"integer", "null"}}}));
  EXPECT_FALSE(is_numeric_node(json{{"type", "string"}}));
  EXPECT_FALSE(is_numeric_node(json{{"oneOf", json::array()}}));
  EXPECT_FALSE(uint32_node().contains("maximum"));
  // A whole value becomes a JSON integer even when it is passed as floating point: 13.0 is stored
  // as 13, while 0.5 stays a float.
  EXPECT_TRUE(number_value(1).is_number_integer());
  EXPECT_TRUE(number_value(0.5).is_number_float());
  EXPECT_TRUE(number_value(13.0).is_number_integer());
}

TEST(SchemaNodes, TextsAndProperties) {
  // `true` is the schema that accepts everything. It has no room for members, so it turns into an
  // object only once there is a text to hold.
  json node = true;
  set_text(node, "title", "");
  EXPECT_EQ(node, true);  // an empty text sets nothing, so the node stays as it was
  set_text(node, "title", "T");
  EXPECT_EQ(node, (json{{"title", "T"}}));
  // `false` is the schema that refuses everything. When it becomes an object to take properties,
  // `"not": {}` keeps that meaning, since the empty schema matches any value.
  json object = false;
  add_property(object, "a", json{{"type", "string"}}, PropertyNeed::Required);
  add_property(object, "b", json{{"type", "string"}}, PropertyNeed::Optional);
  EXPECT_EQ(object["not"], json::object());
  // `json{"a"}` in braces is an array of one element, not a string. "b" was added as optional and
  // so must be absent.
  EXPECT_EQ(object["required"], json{"a"});
  EXPECT_EQ(object["properties"].size(), 2U);
}

TEST(SchemaNodes, ThemeNames) {
  const auto themes = builtin_themes();
  const json choice = theme_name_schema(ThemeAuto::Offered);
  const json name = theme_name_schema(ThemeAuto::NotOffered);
  // Two branches are added to the built-in themes here, "auto" in front and the user's own names
  // at the end; without "auto" only the last is added. These are assertions because the lines
  // below index into the arrays.
  ASSERT_EQ(choice["oneOf"].size(), themes.size() + 2);
  ASSERT_EQ(name["oneOf"].size(), themes.size() + 1);
  EXPECT_EQ(choice["type"], "string");
  EXPECT_EQ(choice["oneOf"][0]["const"], "auto");
  EXPECT_EQ(choice["oneOf"][1],
            (json{{"const", "lamplight"}, {"description", "Lamplight, dark."}}));
  EXPECT_EQ(choice["oneOf"][2], (json{{"const", "daylight"}, {"description", "Daylight, light."}}));
  const json& own = name["oneOf"].back();
  // The first character is a lower-case letter or a digit, and hyphens may follow: "my-theme" and
  // "9lives" match, "-dark" and the empty string don't.
  EXPECT_EQ(own["pattern"], "^[a-z0-9][a-z0-9-]*$");
  // `oneOf` demands exactly one matching branch. "daylight" fits both its own `const` and the
  // pattern, so without this exclusion a built-in name would be refused.
  EXPECT_EQ(own["not"]["enum"].size(), themes.size());
  // Where "auto" has a branch of its own it must be excluded here too, for the same reason.
  EXPECT_EQ(choice["oneOf"].back()["not"]["enum"][0], "auto");
}

TEST(SchemaNodes, ThemeNamesIgnoreTheThemesFolder) {
  // Both schemas are taken before a user theme is loaded, to be compared with those built
  // afterwards.
  const json choice = theme_name_schema(ThemeAuto::Offered);
  const json name = theme_name_schema(ThemeAuto::NotOffered);

  std::string pattern = ::testing::TempDir() + "schema-themes-XXXXXX";
  // `mkdtemp` replaces the X's in the string itself, so the folder path can be built from
  // `pattern` only after this call.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder = pattern;
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // `load_themes` reads the folder.
  std::ofstream(folder / "harbour.toml") << testing::theme_file_text("harbour");
  ASSERT_TRUE(load_themes(folder).empty());
  // Proves that the store really knows the new theme; without this the two comparisons below would
  // pass even if nothing had been loaded.
  ASSERT_NE(find_theme("harbour"), nullptr);
  EXPECT_EQ(theme_name_schema(ThemeAuto::Offered), choice);
  EXPECT_EQ(theme_name_schema(ThemeAuto::NotOffered), name);

  // Leave the process-wide store as the other tests expect it: no user themes.
  std::filesystem::remove_all(folder);
  // The folder is already gone at this point, and loading from it must still return an empty
  // result.
  EXPECT_TRUE(load_themes(folder).empty());
}

}  // namespace
}  // namespace marlinth::config
