// The schema of the `keys` section: one string property per action with its
// texts, group and Linux default.
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/schema/type_schema.hpp"
#include "config/settings/keys.hpp"

namespace marlinth::config {
namespace {

using nlohmann::json;

// The expected values come from two sources: `Keys` itself for the names and defaults, and
// literals for the totals. The literals catch a change that would move the schema and `Keys`
// together.
TEST(SchemaKeys, OneBindingPropertyPerActionWithItsLinuxDefault) {
  const json schema = json_schema<Keys>(SchemaContext{});
  ASSERT_EQ(schema["properties"].size(), kKeyActionCount);
  // The comparison above follows `kKeyActionCount` wherever it goes. This one pins the number, so
  // adding or removing an action fails here until the literal is changed as well.
  EXPECT_EQ(kKeyActionCount, 89U);
  EXPECT_FALSE(schema.contains("required"));
  EXPECT_EQ(schema["x-local"], true);
  EXPECT_EQ(schema["type"], "object");
  EXPECT_EQ(schema["description"],
            "Keyboard shortcuts for Marlinth's own actions. A key that isn't bound here goes to "
            "the\nprogram unchanged. Write a key as modifiers and a key joined with `+`: "
            "`Cmd+C`,\n`Ctrl+Shift+F`, `Cmd+PageUp`; `none` unbinds the action.");

  // Asks for Linux by name, so the expected defaults don't depend on the platform the tests run
  // on.
  const Keys linux_keys = Keys::for_platform(Platform::Linux);
  const std::set<std::string> groups = {
      "Copy and paste", "Find and scroll", "App and windows", "Tabs",
      "Panes",          "Commands",        "Attention",       "AI"};
  // `x-keywords` and `x-ai` are optional, so a row that lost one would pass the loop unnoticed.
  // The two totals checked after the loop catch that.
  std::size_t with_keywords = 0;
  std::size_t ai = 0;
  for (const KeyField& row : Keys::fields()) {
    SCOPED_TRACE(std::string(row.name));
    const json& property = schema["properties"][std::string(row.name)];
    EXPECT_EQ(property["type"], "string");
    EXPECT_EQ(property["default"], linux_keys[row.action]);
    EXPECT_FALSE(property["title"].get<std::string>().empty());
    EXPECT_FALSE(property["description"].get<std::string>().empty());
    EXPECT_TRUE(groups.contains(property["x-group"].get<std::string>()));
    EXPECT_EQ(property["x-category"], "Keys");
    EXPECT_EQ(property["x-control"], "binding");
    if (property.contains("x-keywords")) {
      EXPECT_FALSE(property["x-keywords"].empty());
      ++with_keywords;
    }
    if (property.contains("x-ai")) {
      EXPECT_EQ(property["x-ai"], true);
      ++ai;
    }
    // Descriptions are stored wrapped.
    for (std::size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
      // Measures each line between breaks. For "ab\ncd" the first pass has start 0 and end 2, so
      // length 2; the second has start 3 and no further break, so 5 - 3 = 2, and the loop ends.
      // `end` starts at 0 only to let the first pass run.
      const std::string text = property["description"];
      end = text.find('\n', start);
      EXPECT_LE((end == std::string::npos ? text.size() : end) - start, 85U);
    }
  }
  EXPECT_EQ(with_keywords, 78U);
  EXPECT_EQ(ai, 3U);
}

TEST(SchemaKeys, RowsThatStandOut) {
  // Taken as a copy, because the schema it is read from is a temporary that is gone after this
  // statement; a reference would dangle.
  const json properties = json_schema<Keys>(SchemaContext{})["properties"];
  // Compares the whole object, so an extra member such as `x-keywords` or `x-ai` on this row fails
  // too.
  EXPECT_EQ(properties["copy"], (json{{"type", "string"},
                                      {"title", "Copy"},
                                      {"description", "Copy the selection."},
                                      {"default", "Ctrl+Shift+C"},
                                      {"x-group", "Copy and paste"},
                                      {"x-category", "Keys"},
                                      {"x-control", "binding"}}));
  EXPECT_EQ(properties["new_worktree_tab"]["default"], "none");
  EXPECT_EQ(properties["close_window"]["default"], "none");
  EXPECT_EQ(properties["find"]["x-group"], "Find and scroll");
  EXPECT_EQ(properties["copy_if_selected"]["x-keywords"],
            (json{"clipboard", "ctrl+c", "windows terminal"}));
  EXPECT_EQ(properties["ai_chat"]["x-ai"], true);
  // JSON objects keep their members sorted by key, so the first property is "agents" and not
  // "copy", the first action declared.
  EXPECT_EQ(properties.begin().key(), "agents");
}

TEST(SchemaKeys, WritingContractRequiresEveryActionInDeclarationOrder) {
  const json schema = json_schema<Keys>(SchemaContext{SchemaContract::Writing});
  // An array keeps the order it was filled in, unlike `properties`, so `required` is where the
  // declaration order can be seen.
  const json& required = schema["required"];
  ASSERT_EQ(required.size(), kKeyActionCount);
  EXPECT_EQ(required.front(), "copy");
  EXPECT_EQ(required[6], "find");
  EXPECT_EQ(required.back(), "ai_chat");
}

}  // namespace
}  // namespace marlinth::config
