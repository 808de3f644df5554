#include "config/schema/theme_name_schema.hpp"

#include <fmt/format.h>

#include "config/themes/builtin_themes.hpp"

namespace marlinth::config {

using nlohmann::json;

namespace {

// The form of a theme id of the user's own, as theme import makes them (the
// theme file's name without its extension). The readers take any id the
// store knows; the schema cannot see the themes folder, so it checks the form.
constexpr const char* kOwnThemePattern = "^[a-z0-9][a-z0-9-]*$";

}  // namespace

json theme_name_schema(ThemeAuto with_auto) {
  json alternatives = json::array();
  json excluded = json::array();
  if (with_auto == ThemeAuto::Offered) {
    alternatives.push_back(
        {{"const", "auto"},
         {"description", "Follow the system's appearance, with the dark and light themes."}});
    excluded.push_back("auto");
  }
  for (const Theme& theme : builtin_themes()) {
    const char* look = theme.appearance == ThemeAppearance::Dark ? "dark" : "light";
    alternatives.push_back(
        {{"const", theme.id}, {"description", fmt::format("{}, {}.", theme.name, look)}});
    excluded.push_back(theme.id);
  }
  alternatives.push_back(
      {{"type", "string"},
       {"pattern", kOwnThemePattern},
       {"not", {{"enum", excluded}}},
       {"description",
        "A theme of your own, in the themes folder beside this file (`marlinth theme import` "
        "makes one from another terminal's theme)."}});
  return json{{"type", "string"}, {"oneOf", std::move(alternatives)}};
}

}  // namespace marlinth::config
