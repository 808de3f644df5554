#pragma once
// Answers to the terminal requests the pre-scanner recognises: the exact
// bytes written back to the program. Each function is pure; the terminal
// object gathers the state it needs and appends the result to its replies.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/term_size.hpp"
#include "core/palette.hpp"
#include "vt/engine/cell.hpp"
#include "vt/engine/cursor_style.hpp"
#include "vt/engine/terminal.hpp"

namespace marlinth::vt {

// XTGETTCAP: one DCS answer per `;`-separated hex name.
std::string capability_reply(std::string_view payload);
// The SGR parameters of a colour with base 30 (foreground) or 40
// (background); nothing for the default colours.
std::optional<std::string> sgr_color_code(engine::Color color, int base);
// DECRQSS for a setting name, answered from the engine's state.
std::string status_string_reply(std::string_view setting, const engine::Terminal& terminal);
// CSI ? 996 n from the theme's background (OSC 11 does not count).
std::string color_scheme_reply(core::Rgb background);
// XTSMGRAPHICS from its values and the text area.
std::string graphics_attributes_reply(std::span<const uint16_t> values, base::TermSize size);

struct ChecksumArea {
  uint16_t id = 0;
  uint16_t top = 0;
  uint16_t left = 0;
  uint16_t bottom = 0;
  uint16_t right = 0;
};
// DECRQCRA over the screen's cells.
std::string checksum_reply(const ChecksumArea& area, const engine::Terminal& terminal);
// DECXCPR: the cursor's row and column, 1-based; in origin mode from the
// scroll region's top and the left margin.
std::string cursor_report_reply(const engine::Terminal& terminal);

}  // namespace marlinth::vt
