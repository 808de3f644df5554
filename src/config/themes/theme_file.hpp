#pragma once
// The reader of theme files: one TOML text per theme.
//
//   id = "harbour"                 # required
//   name = "Harbour"               # required
//   family = "Harbour"             # required for built-in themes; else "Your themes"
//   appearance = "dark"            # "dark" or "light", exactly
//   pair = "harbour-day"           # optional; a non-string counts as absent
//   [source]                       # built-in themes only (project, license, notice)
//   [colors]                       # foreground, background, cursor, ansi (16),
//                                  # optional dim_foreground and bright_foreground
//
// Colours are "#rrggbb". Unknown keys are ignored. The checks run in a fixed
// order and the first failure is the result: one message without a subject
// (the caller puts the file name in front).

#include <string_view>

#include "base/error.hpp"
#include "config/themes/theme.hpp"

namespace marlinth::config {

// The failures of reading a theme file whose message is fixed. The others
// name the key, id or text at fault ("name is missing") and are free texts.
enum class ThemeError { AnsiColorNotString, TooBig, NotRegularFile, NotUtf8 };

std::string_view describe(ThemeError error);

// Where a theme text comes from: a user's file is allowed to leave out
// `family` and never carries a source.
enum class ThemeOrigin { Builtin, User };

[[nodiscard]] base::Result<Theme> parse_theme(std::string_view text, ThemeOrigin origin);

}  // namespace marlinth::config
