// kitty's themes: "key value" lines, the sixteen colours as color0 to color15.
#include "config/themes/foreign_colors.hpp"
#include "config/themes/foreign_text.hpp"

namespace marlinth::config {
namespace {

using detail::NamedSlot;
constexpr NamedSlot kKittySlots[] = {
    {"foreground", &ImportedColors::foreground},
    {"background", &ImportedColors::background},
    {"cursor", &ImportedColors::cursor},
    {"cursor_text_color", &ImportedColors::cursor_text},
    {"selection_background", &ImportedColors::selection_background},
};

std::optional<Rgb>* kitty_slot(ImportedColors& colors, std::string_view key) {
  if (auto* slot = detail::find_slot(colors, kKittySlots, key)) return slot;
  constexpr std::string_view kColor = "color";
  if (key.starts_with(kColor)) {
    if (auto index = detail::parse_ansi_index(key.substr(kColor.size()))) {
      return &colors.ansi[*index];
    }
  }
  return nullptr;
}

}  // namespace

ImportedColors read_kitty_colors(std::string_view text) {
  ImportedColors colors;
  detail::for_each_line(text, [&colors](std::string_view line) {
    auto words = detail::first_two_words(line);
    if (!words) return;
    // A value that is no colour makes the slot absent again, as the line
    // replaces what came before it.
    if (std::optional<Rgb>* slot = kitty_slot(colors, words->key)) {
      *slot = parse_foreign_color(words->value);
    }
  });
  return colors;
}

}  // namespace marlinth::config
