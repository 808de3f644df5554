#pragma once
// The themes every process knows without a file: `lamplight` and `daylight`
// (the default dark and light themes, made in code, with no palette of their
// own here) and 13 well-known palettes held as theme texts in the program.
//
// The list is built once, on first use from any thread, and never changes, so
// it is read without a lock and references into it stay valid for the life of
// the process. Built-in ids come first in every listing and no user theme can
// take one of them.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/themes/theme.hpp"

namespace marlinth::config {

// The built-in themes, in their fixed order (`lamplight` first, `daylight` second).
std::span<const Theme> builtin_themes();

// A built-in theme made in code: family "Lamplight", every colour 0, no dim or
// bright foreground, no source.
Theme make_code_theme(std::string_view id, std::string_view name, ThemeAppearance appearance,
                      std::string_view pair);

// Reads one built-in theme text; a text that does not read is logged and
// gives nothing.
std::optional<Theme> parse_builtin_text(std::string_view text);

}  // namespace marlinth::config
