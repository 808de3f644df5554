// Alacritty's TOML themes, read through our TOML parser (bounded in depth and
// size like every TOML text we read).
#include "config/themes/foreign_colors.hpp"
#include "config/themes/foreign_text.hpp"
#include "config/themes/toml_fields.hpp"
#include "toml/error.hpp"
#include "toml/parser.hpp"

namespace marlinth::config {
namespace {

using detail::Fields;

// The eight names of colors.normal and colors.bright, in ANSI order.
constexpr std::string_view kAlacrittyColorNames[] = {"black", "red",     "green", "yellow",
                                                     "blue",  "magenta", "cyan",  "white"};

struct TablePath {
  std::string_view table;  // under colors
  std::string_view key;
  detail::ColorSlot slot;
};
constexpr TablePath kAlacrittySlots[] = {
    {"primary", "foreground", &ImportedColors::foreground},
    {"primary", "background", &ImportedColors::background},
    {"cursor", "cursor", &ImportedColors::cursor},
    {"cursor", "text", &ImportedColors::cursor_text},
    {"selection", "background", &ImportedColors::selection_background},
};

// A string value that reads as a colour; anything else is absent.
std::optional<Rgb> color_at(const Fields& table, std::string_view key) {
  const std::string* text = table.string(key);
  return text == nullptr ? std::nullopt : parse_foreign_color(*text);
}

}  // namespace

base::Result<ImportedColors> read_alacritty_colors(std::string_view text) {
  auto document = toml::parse(text);
  if (!document) {
    return std::unexpected(
        base::Error(toml::display_error(text, document.error().span, document.error().message())));
  }
  const Fields colors = Fields(document->root).table("colors");
  ImportedColors imported;
  for (const TablePath& path : kAlacrittySlots) {
    imported.*path.slot = color_at(colors.table(path.table), path.key);
  }
  const Fields normal = colors.table("normal");
  const Fields bright = colors.table("bright");
  for (size_t i = 0; i < std::size(kAlacrittyColorNames); ++i) {
    imported.ansi[i] = color_at(normal, kAlacrittyColorNames[i]);
    imported.ansi[i + 8] = color_at(bright, kAlacrittyColorNames[i]);
  }
  return imported;
}

}  // namespace marlinth::config
