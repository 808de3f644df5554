#pragma once
// The schema of a theme id (`ThemeName`) and of "auto" or a theme id
// (`ThemeChoice`): every built-in theme as a described constant, then any
// other well-formed id as a theme of the user's own. The built-in ids (and
// "auto") are excluded from the last alternative, so every accepted value
// matches exactly one alternative. Only the built-in list is read, never the
// themes folder, so the schema depends on the program alone.

#include <nlohmann/json.hpp>

#include "config/settings/theme_auto.hpp"

namespace marlinth::config {

nlohmann::json theme_name_schema(ThemeAuto with_auto);

}  // namespace marlinth::config
