/*
 * Turns rows of cells into plain UTF-8 text, `screen_text` building on `row_text`, and makes blank
 * rows and screens.
 */
#include "core/screen.hpp"

#include "base/utf8.hpp"

namespace marlinth::core {

std::string row_text(const Row& row) {
  std::string text;
  text.reserve(row.cells.size());
  for (const auto& cell : row.cells) {
    if (cell.width == CellWidth::Spacer || cell.width == CellWidth::LeadingSpacer) continue;
    if (cell.ch == kPlaceholderChar) {
      // Leaving the cell here also drops its combining characters, so a placeholder adds exactly
      // one space.
      text.push_back(' ');
      continue;
    }
    base::append_utf8(text, cell.ch == U'\t' ? U' ' : cell.ch);
    if (cell.extra) {
      for (char32_t cp : cell.extra->zero_width) base::append_utf8(text, cp);
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string screen_text(const Screen& screen) {
  std::vector<std::string> lines;
  lines.reserve(screen.rows.size());
  for (const auto& row : screen.rows) lines.push_back(row_text(row));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string text;
  // Blank rows between others still give a newline: rows "a", "", "b", "" become "a\n\nb\n".
  for (const auto& line : lines) {
    text += line;
    text.push_back('\n');
  }
  return text;
}

Row blank_row(uint16_t cols) {
  return Row{std::vector<Cell>(cols), false};
}

Screen blank_screen(base::TermSize size) {
  Screen screen;
  screen.size = size;
  screen.rows.assign(size.rows, blank_row(size.cols));
  return screen;
}

}  // namespace marlinth::core
