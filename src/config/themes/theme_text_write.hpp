#pragma once
// Composing the theme file of an imported theme: the required colours are
// checked, the appearance is worked out from the background, and the text is
// written in a fixed layout (theme_file.hpp reads it back):
//
//   # {name}, imported from a {format} theme ({file name}).
//   # Only its colors came over; its license is as its authors published it.
//
//   id = "..."  name = "..."  family = "Your themes"  appearance = "dark"
//   [colors]  foreground, background, cursor, [cursor_text],
//             [selection_background], ansi = [ two lines of eight ]
//
// The first line is a comment holding outside text (a scheme's name, a file
// name): its control characters and line separators are shown as U+FFFD, so
// it stays one comment line that TOML accepts.

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "config/themes/foreign_colors.hpp"

namespace marlinth::config {

struct ThemeText {
  std::string text;
  bool dark = false;
};

// Fails with "has no color {} of the 16" (the first missing index, from 0),
// then NoForeground, then NoBackground. A missing cursor colour is the
// foreground; missing cursor text and selection colours leave their lines out.
[[nodiscard]] base::Result<ThemeText> write_theme_text(const ImportedColors& colors,
                                                       std::string_view name, std::string_view id,
                                                       std::string_view format,
                                                       std::string_view file_name);

// A text as a TOML string value on one line: the TOML writer's own form
// ("harbour" between double quotes for plain text), a line feed escaped.
std::string quote_toml(std::string_view text);

// True when the relative luminance of `background` (single precision, sRGB)
// is below 0.5: #bbbbbb is dark, #bcbcbc light.
bool is_dark_background(Rgb background);

}  // namespace marlinth::config
