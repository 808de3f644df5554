// The root of the settings schema and the shapes every settings type shares,
// walked as the catalog and the validators see them.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/schema/root_schema.hpp"
#include "config/settings/config.hpp"
#include "config/settings/json_form.hpp"

namespace marlinth::config {
namespace {

using nlohmann::json;

// Built once, on first use, and kept until the program ends, so the tests can hold references into
// it. It uses the default context; a test of the writing contract builds its own schema. As the
// result is const, `[]` must not be given a missing key, hence the `contains` checks in the tests.
const json& root() {
  static const json schema = config_root_schema(SchemaContext{});
  return schema;
}

// The order counts: the writing contract's `required` array is compared with this list element by
// element. The 24 sections here and the 9 lists below make up the 33 properties of the root.
const std::vector<std::string> kSections = {
    "appearance",     "font",      "window",  "cursor",   "scrollbar", "mouse",
    "paste",          "clipboard", "toasts",  "terminal", "blocks",    "notifications",
    "replay",         "sessions",  "control", "keyboard", "tabs",      "git",
    "quick_terminal", "keys",      "editor",  "updates",  "ai",        "sync"};
// These are arrays of entries and not sections, so the writing contract doesn't require them.
// Their order has no effect on the tests.
const std::vector<std::string> kLists = {"include",   "profiles",    "shells",
                                         "ai_models", "mcp_servers", "triggers",
                                         "hosts",     "snippets",    "workspaces"};

// Every member key of every object below `node`, with the path to it.
void collect_keys(const json& node, const std::string& path,
                  std::vector<std::pair<std::string, std::string>>& out) {
  // Anything that is neither an object nor an array has no keys and ends the recursion.
  if (node.is_object()) {
    for (const auto& [key, value] : node.items()) {
      // The path is that of the object holding the key, without the key itself: the `type` of the
      // mouse section is recorded as "/properties/mouse" and "type". The filter on path endings in
      // the test below relies on this.
      out.emplace_back(path, key);
      collect_keys(value, path + "/" + key, out);
    }
  } else if (node.is_array()) {
    // An element adds no pair of its own, only its index to the path, as in "/oneOf/0".
    for (std::size_t i = 0; i < node.size(); ++i) {
      collect_keys(node[i], path + "/" + std::to_string(i), out);
    }
  }
}

TEST(SchemaRoot, HeadAndMetaKeywords) {
  const json& schema = root();
  EXPECT_EQ(schema["$schema"], "https://json-schema.org/draft/2020-12/schema");
  EXPECT_EQ(schema["title"], "Marlinth configuration");
  EXPECT_EQ(schema["description"], "All settings.");
  EXPECT_EQ(schema["type"], "object");
  EXPECT_FALSE(schema.contains("required"));
  // The root leaves unknown keys open; only the entries of lists are checked for refusing them.
  EXPECT_FALSE(schema.contains("additionalProperties"));
  EXPECT_FALSE(schema.contains("$defs"));
  EXPECT_EQ(schema["properties"].size(), 33U);
  // Written out, members follow the byte order of their keys.
  EXPECT_EQ(schema.dump().rfind("{\"$schema\":", 0), 0U);
  // Members are sorted by key, and "ai" comes before both "ai_models" and "appearance".
  EXPECT_EQ(schema["properties"].begin().key(), "ai");
}

TEST(SchemaRoot, NoReferencesNoRequiredAndNoEmptyExtensionsAnywhere) {
  std::vector<std::pair<std::string, std::string>> keys;
  collect_keys(root(), "", keys);
  for (const auto& [path, key] : keys) {
    // Property names are data: a setting may be called "required" or "default".
    if (path.ends_with("/properties") || path.ends_with("/default")) continue;
    EXPECT_NE(key, "$ref") << path;
    // This holds for the default contract only; the writing contract adds `required` to the root,
    // to sections and to entries.
    EXPECT_NE(key, "required") << path;
  }
  // Looks only at the keywords directly on each top-level property, not at those of the settings
  // inside it.
  for (const auto& [name, property] : root()["properties"].items()) {
    for (const auto& [key, value] : property.items()) {
      if (key.starts_with("x-")) {
        // The type is tested first because `get<std::string>` throws on any other type, and some
        // of these keywords, such as `x-hidden`, hold a boolean.
        EXPECT_FALSE(value.is_string() && value.get<std::string>().empty()) << name << " " << key;
        EXPECT_FALSE(value.is_array() && value.empty()) << name << " " << key;
      }
    }
  }
}

TEST(SchemaRoot, SectionsCarryGroupAndDefaultListsAreHidden) {
  const json& properties = root()["properties"];
  const json defaults = to_json(Config::defaults());
  for (const std::string& section : kSections) {
    SCOPED_TRACE(section);
    const json& property = properties[section];
    EXPECT_TRUE(property["x-group"].is_string());
    EXPECT_FALSE(property.contains("x-hidden"));
    // A section's default is the whole object of its settings' defaults, in the same JSON form
    // that `to_json` gives.
    EXPECT_EQ(property["default"], defaults[section]);
    EXPECT_EQ(property["type"], "object");
  }
  for (const std::string& list : kLists) {
    SCOPED_TRACE(list);
    const json& property = properties[list];
    EXPECT_EQ(property["x-hidden"], true);
    EXPECT_TRUE(property["x-category"].is_string());
    EXPECT_FALSE(property.contains("x-group"));
    // Unlike a section, a list states no default for itself; the defaults of its entries stand on
    // the properties inside `items`.
    EXPECT_FALSE(property.contains("default"));
    EXPECT_EQ(property["type"], "array");
  }
  // Spelled out as literals, because the comparison in the loop above would still hold if a
  // default changed on both sides at once.
  EXPECT_EQ(properties["appearance"]["default"],
            (json{{"theme", "auto"}, {"dark_theme", "lamplight"}, {"light_theme", "daylight"}}));
  EXPECT_EQ(properties["scrollbar"]["x-group"], properties["quick_terminal"]["x-group"]);
  EXPECT_EQ(properties["ai_models"]["x-category"], "AI");
  EXPECT_EQ(properties["mcp_servers"]["x-category"], "AI");
}

TEST(SchemaRoot, WritingContractRequiresTheSectionsInOrder) {
  const json schema = config_root_schema(SchemaContext{SchemaContract::Writing});
  // `json(kSections)` in parentheses turns the vector into an array of its names, and arrays are
  // equal only in the same order.
  EXPECT_EQ(schema["required"], json(kSections));
  EXPECT_EQ(schema["properties"]["keys"]["required"].size(), kKeyActionCount);
  EXPECT_EQ(schema["properties"]["mouse"]["required"].size(), 5U);
  // A profile's unset options are left out when written, so never required.
  const json& profile = schema["properties"]["profiles"]["items"];
  // Here too the order is part of the comparison.
  EXPECT_EQ(profile["required"], (json{"name", "host", "folder", "shell", "background", "term"}));
}

TEST(SchemaRoot, PropertiesTakeTheirTextsBoundsAndKeywords) {
  const json& p = root()["properties"];
  const json& wheel = p["mouse"]["properties"]["wheel_lines"];
  // Compares the complete node, so a keyword too many fails as well as one missing. The setting's
  // own bounds, 1 to 20, stand beside the `uint8` format, which by itself would reach 255.
  EXPECT_EQ(wheel, (json{{"type", "integer"},
                         {"format", "uint8"},
                         {"minimum", 1},
                         {"maximum", 20},
                         {"default", 3},
                         {"title", "Wheel scroll lines"},
                         {"description", "Lines the view moves per step of the mouse wheel."},
                         {"x-step", 1},
                         {"x-category", "Terminal"},
                         {"x-group", "Scrolling"},
                         {"x-keywords", {"scroll speed", "wheel"}}}));
  EXPECT_EQ(p["mouse"]["description"], "The mouse and trackpad.");
  EXPECT_EQ(p["mouse"]["properties"]["macos_control_click"]["x-platforms"], json{"macos"});
  EXPECT_EQ(p["paste"]["properties"]["history_on_disk"]["x-local"], true);

  const json& size = p["font"]["properties"]["size"];
  // The kind of number is checked separately because 13 and 13.0 compare equal as JSON values. The
  // default and the step are floats here, while the minimum is an integer.
  EXPECT_TRUE(size["default"].is_number_float());
  EXPECT_EQ(size["default"].get<double>(), 13.0);
  EXPECT_TRUE(size["x-step"].is_number_float());
  EXPECT_TRUE(size["minimum"].is_number_integer());

  // A grid size has no "type"; its bounds stand beside the "anyOf".
  const json& columns = p["window"]["properties"]["columns"];
  EXPECT_FALSE(columns.contains("type"));
  // The word "auto" and a plain integer are the two branches, and neither carries the bounds.
  EXPECT_EQ(columns["anyOf"][0], (json{{"const", "auto"}, {"description", "Fit the screen."}}));
  EXPECT_EQ(columns["anyOf"][1], (json{{"type", "integer"}}));
  // Bounds in JSON Schema apply to numbers only, so "auto" passes them untouched while 501 is
  // refused for being over 500.
  EXPECT_EQ(columns["minimum"], 20);
  EXPECT_EQ(columns["maximum"], 500);
  EXPECT_EQ(columns["x-manual"], 120);

  const json& scrollback = p["terminal"]["properties"]["scrollback"];
  EXPECT_EQ(scrollback["maximum"], 100000);
  // The shell setting is a list, so its default is an empty array and not an empty string.
  EXPECT_EQ(p["terminal"]["properties"]["shell"]["default"], json::array());

  // The description keeps its line breaks.
  EXPECT_NE(p["mouse"]["properties"]["click_moves_cursor"]["description"].get<std::string>().find(
                "(with arrow keys\nthe shell gets"),
            std::string::npos);
}

TEST(SchemaRoot, EntriesRefuseUnknownKeysAndDefaultToEmptyValues) {
  const json& p = root()["properties"];
  const json& model = p["ai_models"]["items"];
  // A misspelt key in an entry is an error, whereas a section, such as `mouse` below, leaves
  // unknown keys open.
  EXPECT_EQ(model["additionalProperties"], false);
  EXPECT_EQ(model["properties"]["provider"]["default"], "anthropic");
  EXPECT_EQ(model["properties"]["name"]["default"], "");
  EXPECT_FALSE(model["properties"]["name"].contains("title"));
  EXPECT_FALSE(p["mouse"].contains("additionalProperties"));

  const json& trigger = p["triggers"]["items"]["properties"];
  // `nullptr` stands for JSON null: an unset option of a trigger has null as its default. A
  // profile's `theme`, further down, has no default at all.
  EXPECT_EQ(trigger["highlight"]["default"], nullptr);
  EXPECT_EQ(trigger["highlight"]["type"], (json{"string", "null"}));
  // Null must be in the `enum` as well as in the `type`, since a value has to satisfy both; with
  // either one missing, null would be refused.
  EXPECT_EQ(trigger["highlight"]["enum"], (json{"danger", "warning", "success", "info", nullptr}));

  const json& profile = p["profiles"]["items"]["properties"];
  EXPECT_FALSE(profile["theme"].contains("default"));
  // An optional value may take two forms: `cursor` gets a second `anyOf` branch for null, while
  // the plain boolean `cursor_blink` gets null in its type list.
  EXPECT_EQ(profile["cursor"]["anyOf"][1], (json{{"type", "null"}}));
  EXPECT_EQ(profile["cursor_blink"]["type"], (json{"boolean", "null"}));

  const json& tab = p["workspaces"]["items"]["properties"]["tabs"]["items"]["properties"];
  EXPECT_EQ(tab["split"]["default"], "right");
  EXPECT_EQ(tab["panes"]["default"], json::array());
  // A map defaults to `{}`, which isn't equal to the `[]` of a list such as `panes`.
  EXPECT_EQ(p["mcp_servers"]["items"]["properties"]["env"]["default"], json::object());
  // Here the keyword holds a schema instead of `false`: names are free, but each value must be a
  // string.
  EXPECT_EQ(p["mcp_servers"]["items"]["properties"]["env"]["additionalProperties"],
            (json{{"type", "string"}}));
}

TEST(SchemaRoot, EnumerationsInTheirThreeForms) {
  const json& p = root()["properties"];
  const json& read = p["clipboard"]["properties"]["read"];
  EXPECT_EQ(read["default"], "ask");
  // A word with a description needs a branch of its own, because the text belongs to that one
  // `const`.
  EXPECT_EQ(read["oneOf"][0], (json{{"type", "string"},
                                    {"const", "ask"},
                                    {"description", "Ask each time, naming the program."}}));
  EXPECT_EQ(read["oneOf"].size(), 3U);

  const json& provider = p["ai_models"]["items"]["properties"]["provider"];
  // Words without a description share one `enum` branch, so two branches cover the three
  // providers.
  EXPECT_EQ(provider["oneOf"][0], (json{{"type", "string"}, {"enum", {"anthropic", "openai"}}}));
  EXPECT_EQ(provider["oneOf"][1]["const"], "openai-compatible");
  EXPECT_EQ(provider["oneOf"].size(), 2U);
  // A field's description replaces the one its enumeration brings.
  EXPECT_EQ(provider["description"], "The API it speaks.");

  const json& alert = p["notifications"]["properties"]["alert_when"];
  EXPECT_EQ(alert["default"], "away");
}

}  // namespace
}  // namespace marlinth::config
