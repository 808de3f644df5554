#pragma once
// Readers of other terminals' colour schemes: iTerm2 property lists, Windows
// Terminal schemes (JSON), Alacritty TOML, Ghostty and kitty themes. Each
// collects the colours a file gives into an `ImportedColors` set; which
// reader runs, and what the theme is called, is theme_import.hpp's work.
//
// The texts are outside bytes, any of them, already decoded (ill-formed UTF-8
// replaced by U+FFFD). Every reader works in time linear in the text: RE2
// patterns, one brace count, the TOML parser with its depth bounds, or a
// split into lines. Values that are no colour, keys that match nothing and
// malformed lines are never errors: they only leave slots absent. Only the
// Windows Terminal and Alacritty readers can fail, as said below. White space
// is Unicode white space throughout.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "config/themes/theme.hpp"

namespace marlinth::config {

// The colours of a foreign theme; every slot starts absent.
struct ImportedColors {
  // Black, red, green, yellow, blue, magenta, cyan, white, then the bright eight.
  std::array<std::optional<Rgb>, kAnsiColorCount> ansi;
  std::optional<Rgb> foreground;
  std::optional<Rgb> background;
  std::optional<Rgb> cursor;
  std::optional<Rgb> cursor_text;
  std::optional<Rgb> selection_background;

  friend bool operator==(const ImportedColors&, const ImportedColors&) = default;
};

// The failures of theme import whose message is fixed; the others name a
// value ("has no color 3 of the 16") or come from the system or the TOML
// parser.
enum class ThemeImportError {
  NotThemeFile,
  UnknownFormat,
  NoSchemeInSchemes,
  NoForeground,
  NoBackground,
};

std::string_view describe(ThemeImportError error);

// A colour as the foreign formats write it: white space and any number of
// quotes (' or ") around it, then "#", "0x", "0X" or nothing, then exactly
// six or exactly three hexadecimal digits ("abc" reads as #aabbcc). Anything
// else is no colour.
std::optional<Rgb> parse_foreign_color(std::string_view text);

// iTerm2: each "<key>NAME</key> <dict>...</dict>" entry whose body gives all
// three <real> Red, Green and Blue components (0 to 1, clamped, times 255,
// halves rounded up) sets the slot NAME names: "Foreground Color",
// "Background Color", "Cursor Color", "Cursor Text Color", "Selection Color"
// or "Ansi N Color" (N below 16). A later complete entry wins.
ImportedColors read_iterm2_colors(std::string_view text);

struct WindowsTerminalScheme {
  ImportedColors colors;
  // The first "name" value, as written; none when blank.
  std::optional<std::string> name;
};

// Windows Terminal: the first object after a "schemes" key, or the whole text
// when there is no such key, read as "key": "string" pairs (escapes are not
// decoded). Keys: foreground, background, cursorColor, selectionBackground,
// the eight colour names (purple and magenta alike) and "bright" before one
// of them in any letter case. Fails with NoSchemeInSchemes when the key has
// no balanced object after it (braces inside strings count too).
[[nodiscard]] base::Result<WindowsTerminalScheme> read_windows_terminal_scheme(
    std::string_view text);

// Alacritty: colors.primary.foreground/background, colors.cursor.cursor/text,
// colors.selection.background, colors.normal.* and colors.bright.* (the
// eight colour names), through tables or inline tables alike; a value must
// be a string. Fails with the TOML parser's message (line and column) when
// the text isn't TOML.
[[nodiscard]] base::Result<ImportedColors> read_alacritty_colors(std::string_view text);

// Ghostty: "key = value" lines; "palette = N=COLOR" (N up to 15),
// foreground, background, cursor-color, cursor-text, selection-background.
// A later line replaces an earlier one, even with no colour.
ImportedColors read_ghostty_colors(std::string_view text);

// kitty: "key value" lines split at white space; colorN (N up to 15, leading
// zeros allowed), foreground, background, cursor, cursor_text_color,
// selection_background. A later line replaces an earlier one, even with no
// colour.
ImportedColors read_kitty_colors(std::string_view text);

}  // namespace marlinth::config
