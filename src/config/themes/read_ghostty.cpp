// Ghostty's themes: "key = value" lines, with the sixteen colours as
// "palette = N=COLOR".
#include "base/trim.hpp"
#include "config/themes/foreign_colors.hpp"
#include "config/themes/foreign_text.hpp"

namespace marlinth::config {
namespace {

using detail::NamedSlot;
constexpr NamedSlot kGhosttySlots[] = {
    {"foreground", &ImportedColors::foreground},
    {"background", &ImportedColors::background},
    {"cursor-color", &ImportedColors::cursor},
    {"cursor-text", &ImportedColors::cursor_text},
    {"selection-background", &ImportedColors::selection_background},
};

// "N=COLOR": the slot N names and the colour text; none unless N is a slot.
std::optional<Rgb>* palette_slot(ImportedColors& colors, std::string_view value,
                                 std::string_view& color_text) {
  const size_t equals = value.find('=');
  if (equals == std::string_view::npos) return nullptr;
  auto index = detail::parse_ansi_index(base::trim_white_space(value.substr(0, equals)));
  if (!index) return nullptr;
  color_text = value.substr(equals + 1);
  return &colors.ansi[*index];
}

}  // namespace

ImportedColors read_ghostty_colors(std::string_view text) {
  ImportedColors colors;
  detail::for_each_line(text, [&colors](std::string_view line) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return;
    const std::string_view key = base::trim_white_space(line.substr(0, equals));
    std::string_view value = base::trim_white_space(line.substr(equals + 1));
    std::optional<Rgb>* slot = nullptr;
    if (key == "palette") {
      slot = palette_slot(colors, value, value);
    } else {
      slot = detail::find_slot(colors, kGhosttySlots, key);
    }
    // A value that is no colour makes the slot absent again, as the line
    // replaces what came before it.
    if (slot != nullptr) *slot = parse_foreign_color(value);
  });
  return colors;
}

}  // namespace marlinth::config
