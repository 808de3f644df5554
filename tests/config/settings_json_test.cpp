/*
 * Checks the JSON that to_json produces for settings sections, list entries and the whole Config.
 * Each test builds its own values, from the defaults or by hand, changes a few fields and compares
 * either the dumped text or single members. A comparison of the dumped text also fixes member
 * order and number form, so adding or renaming a field of such a type changes the expected string.
 * Nothing is shared between the tests, so they can run in any order.
 */
#include <cmath>
#include <iterator>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "config/settings/config.hpp"
#include "config/settings/json_form.hpp"

namespace marlinth::config {
namespace {

TEST(SettingsJson, SectionMembersAreSortedByName) {
  const Config defaults = Config::defaults();
  EXPECT_EQ(to_json(defaults.clipboard).dump(), R"({"read":"ask","write":true})");
  EXPECT_EQ(to_json(defaults.mouse).dump(),
            R"({"click_moves_cursor":true,"edit_selection":true,"macos_control_click":true,)"
            R"("right_click":"menu","wheel_lines":3})");
  // The padding is a float and keeps its fraction as 6.0, while the transparency is a whole number
  // and stays 0.
  EXPECT_EQ(to_json(defaults.window).dump(),
            R"({"columns":"auto","new_window_size":"default","padding":6.0,"rows":"auto",)"
            R"("transparency":0})");
  EXPECT_EQ(to_json(defaults.terminal).dump(),
            R"({"cmd_clink":"auto","default_shell":"auto","image_files":true,"scrollback":10000,)"
            R"("shell":[],"shell_integration":true,"ssh_terminfo":"fallback",)"
            R"("ssh_terminfo_skip":[],"term":"auto"})");
}

TEST(SettingsJson, WholeNumbersStayIntegersAndFloatsStayFloats) {
  const nlohmann::json mouse = to_json(Config::defaults().mouse);
  EXPECT_TRUE(mouse["wheel_lines"].is_number_unsigned());

  struct Case {
    float size;
    std::string text;
  };
  // The float is widened to double before it is printed, so 0.9F, which has no exact binary form,
  // shows as 0.8999999761581421. JSON has no NaN or infinity, so those sizes dump as null.
  for (const auto& [size, text] : std::initializer_list<Case>{
           {13.0F, "13.0"},
           {0.9F, "0.8999999761581421"},
           {12.5F, "12.5"},
           {std::numeric_limits<float>::quiet_NaN(), "null"},
           {std::numeric_limits<float>::infinity(), "null"},
           {-std::numeric_limits<float>::infinity(), "null"},
       }) {
    Font font = Config::defaults().font;
    font.size = size;
    const nlohmann::json json = to_json(font);
    EXPECT_EQ(json["size"].dump(), text);
    // For sizes that are not finite, just the dumped null is required, not a member type.
    if (std::isfinite(size)) {
      EXPECT_TRUE(json["size"].is_number_float()) << text;
    }
  }
}

TEST(SettingsJson, GridSizeIsAutoOrACount) {
  Window window = Config::defaults().window;
  // The columns keep their default, so one object shows both forms: the word auto and a plain
  // count.
  window.rows = GridSize::cells(40);
  const nlohmann::json json = to_json(window);
  EXPECT_EQ(json["columns"], "auto");
  EXPECT_TRUE(json["rows"].is_number_unsigned());
  EXPECT_EQ(json["rows"], 40);
}

TEST(SettingsJson, OptionalValues) {
  // Unset optionals leave no key behind: theme, cursor, cursor_blink and ai are missing from the
  // text, while empty strings are still written.
  Profile bare;
  bare.name = "bare";
  EXPECT_EQ(to_json(bare).dump(),
            R"({"background":"","folder":"","host":"","name":"bare","shell":"","term":""})");

  Profile full = bare;
  full.theme = ThemeChoice{"daylight"};
  full.cursor = CursorStyle::Beam;
  // A set optional holding false must be written too, so its presence depends on whether it has a
  // value and not on what the value is.
  full.cursor_blink = false;
  full.ai = false;
  const nlohmann::json json = to_json(full);
  EXPECT_EQ(json["theme"], "daylight");
  EXPECT_EQ(json["cursor"], "beam");
  EXPECT_EQ(json["cursor_blink"], false);
  EXPECT_EQ(json["ai"], false);

  // Unlike a profile, a trigger writes its unset highlight as null, so the key is there either
  // way.
  Trigger trigger{"build", "error|failed", std::nullopt, true};
  EXPECT_EQ(to_json(trigger).dump(),
            R"({"highlight":null,"name":"build","notify":true,"pattern":"error|failed"})");
  trigger.highlight = TriggerTint::Warning;
  EXPECT_EQ(to_json(trigger)["highlight"], "warning");
}

TEST(SettingsJson, ListsAndMaps) {
  EXPECT_EQ(to_json(std::vector<ShellEntry>{}).dump(), "[]");

  // The variables are given with ZED first and must come out with ALPHA first.
  ShellEntry first{"fish", "Fish", {"/usr/bin/fish", "-l"}, "", {{"ZED", "1"}, {"ALPHA", "2"}},
                   false};
  ShellEntry second{"dash", "", {}, "/tmp", {}, true};
  EXPECT_EQ(to_json(std::vector<ShellEntry>{first, second}).dump(),
            R"([{"command":["/usr/bin/fish","-l"],"env":{"ALPHA":"2","ZED":"1"},"folder":"",)"
            R"("hide":false,"id":"fish","name":"Fish"},)"
            R"({"command":[],"env":{},"folder":"/tmp","hide":true,"id":"dash","name":""}])");

  WorkspaceTemplate workspace{
      "web", "~/web", {{"api", "make run", {{"", "htop"}}, TemplateSplit::Down}}};
  EXPECT_EQ(to_json(workspace).dump(),
            R"({"folder":"~/web","name":"web","tabs":[{"command":"make run","folder":"api",)"
            R"("panes":[{"command":"htop","folder":""}],"split":"down"}]})");
}

TEST(SettingsJson, KeysPerPlatform) {
  struct Case {
    Platform platform;
    std::string copy;
    std::string copy_if_selected;
  };
  for (const auto& [platform, copy, copy_if_selected] : std::initializer_list<Case>{
           {Platform::MacOs, "Cmd+C", "none"},
           {Platform::Linux, "Ctrl+Shift+C", "none"},
           {Platform::Windows, "Ctrl+Shift+C", "Ctrl+C"},
       }) {
    const nlohmann::json keys = to_json(Keys::for_platform(platform));
    // The count has to hold before begin and prev of end are used below, since an empty object has
    // no first or last key.
    ASSERT_EQ(keys.size(), 89U);
    EXPECT_EQ(keys.begin().key(), "agents");
    EXPECT_EQ(std::prev(keys.end()).key(), "zoom_pane");
    EXPECT_EQ(keys["copy"], copy);
    EXPECT_EQ(keys["copy_if_selected"], copy_if_selected);
  }
  Keys lower = Keys::defaults();
  lower[KeyAction::Copy] = "ctrl+shift+c";  // written as stored, never normalised
  EXPECT_EQ(to_json(lower)["copy"], "ctrl+shift+c");
}

TEST(SettingsJson, RootLeavesOutEmptyListsOnly) {
  Config config = Config::defaults();
  nlohmann::json json = to_json(config);
  // The 24 members are the sections. One include and one snippet make two lists non-empty, which
  // gives the 26 further down.
  EXPECT_EQ(json.size(), 24U);
  EXPECT_FALSE(json.contains("include"));
  EXPECT_FALSE(json.contains("profiles"));
  // An empty text inside a section is not dropped; leaving out applies to empty lists at the root.
  EXPECT_EQ(json["sync"].dump(), R"({"folder":""})");
  EXPECT_EQ(json["font"]["family"], (nlohmann::json{"DejaVu Sans Mono", "Liberation Mono"}));

  config.include = {"extra.toml"};
  config.snippets.push_back(Snippet{"s", "ls", "", ""});
  json = to_json(config);
  EXPECT_EQ(json.size(), 26U);
  EXPECT_EQ(json["include"], (nlohmann::json{"extra.toml"}));
  EXPECT_EQ(json["snippets"][0]["command"], "ls");
}

}  // namespace
}  // namespace marlinth::config
