#pragma once
// Theme import: another terminal's colour scheme file made into a theme file
// of the user's own in the themes folder.
//
// `convert_theme` does the work without files: it recognises the format,
// has its reader (foreign_colors.hpp) collect the colours, chooses the name
// and id, and composes the text (theme_text_write.hpp). `import_theme` reads
// the source (a regular file of at most kMaxThemeFileBytes), converts it and
// puts the file in place without ever replacing or shadowing a theme:
//   - "{id}.toml" already holding exactly the new text is left as it is;
//   - an id taken by another file, a built-in theme or a user theme of
//     another file moves on to "{id}-2", "{id}-3" and so on;
//   - the file is written whole and created with a no-replace rename;
//   - imports at once take turns: the themes folder's lock
//     (base/file_lock.hpp) is held from choosing the id to the reload;
//   - the store is reloaded, and the import fails unless the id now finds
//     the new theme.
// Messages have no subject: the caller puts the source file in front.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "config/themes/foreign_colors.hpp"

namespace marlinth::config {

enum class ThemeFormat { Iterm2, WindowsTerminal, Alacritty, Ghostty, Kitty };

// "iTerm2", "Windows Terminal", "Alacritty", "Ghostty" or "kitty".
std::string_view display_name(ThemeFormat format);

// Names and ids are cut to these many characters: a scheme name is outside
// text of any length, and a theme file above the store's size cap, or a file
// name above the file system's, would make a theme no one can use.
inline constexpr size_t kMaxImportedNameChars = 256;
inline constexpr size_t kMaxImportedIdChars = 64;

struct ConvertedTheme {
  std::string id;
  std::string name;
  std::string text;    // the whole theme file
  std::string format;  // the display name of the format
  bool dark = false;
};

struct ImportedTheme {
  std::string id;
  std::string name;
  std::string text;
  std::string format;
  bool dark = false;
  std::filesystem::path path;  // the theme file
};

// The first rule that holds: a ".itermcolors" file name (any case) or text
// starting with "<?xml" is iTerm2; text starting with "{" or a ".json" file
// name is Windows Terminal; "[colors" anywhere is Alacritty; a "palette ="
// line is Ghostty; a "colorN " line is kitty. Leading white space of the
// text does not count.
std::optional<ThemeFormat> detect_theme_format(std::string_view text, std::string_view file_name);

// harbor-night.conf gives "Harbor Night": the stem when the extension is
// toml, json, conf or itermcolors, split at "-", "_" and spaces, each piece
// without a letter other than lower case given an upper-case first
// character. Nothing left gives "Imported theme".
std::string theme_name_from_file(std::string_view file_name);

// "Harbor Night" gives "harbor-night": ASCII letters lowered, digits kept,
// every run of anything else one "-" (none at either end), at most
// kMaxImportedIdChars; "imported" when nothing is left; "-imported" added to
// the id of a built-in theme.
std::string theme_id_from_name(std::string_view name);

[[nodiscard]] base::Result<ConvertedTheme> convert_theme(std::string_view text,
                                                         std::string_view file_name);

// `source` is read (links followed) and its theme written into `themes_folder`,
// which is made when missing. Prints nothing.
[[nodiscard]] base::Result<ImportedTheme> import_theme(const std::filesystem::path& source,
                                                       const std::filesystem::path& themes_folder);

namespace detail {

// A foreign theme read, before its id is chosen.
struct ForeignTheme {
  ImportedColors colors;
  std::string name;  // at most kMaxImportedNameChars
  ThemeFormat format;
};

// The first steps of convert_theme: the format, the colours, the name.
[[nodiscard]] base::Result<ForeignTheme> read_foreign_theme(std::string_view text,
                                                            std::string_view file_name);

// The last step: the theme text under `id`.
[[nodiscard]] base::Result<ConvertedTheme> compose_theme(const ForeignTheme& theme, std::string id,
                                                         std::string_view file_name);

}  // namespace detail
}  // namespace marlinth::config
