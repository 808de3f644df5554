// Images at the cursor: a decoded image becomes a cell image in the store
// and placeholder cells in the grid that refer to it, so it scrolls, reflows
// and is copied with the text like any other cells, and clients draw it
// where those cells are.

#include <fmt/format.h>

#include <algorithm>

#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "core/screen.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::vt {

namespace {

// One diacritic names a row or column, so no more rows than diacritics can
// be told apart.
constexpr uint32_t kMaxImageRows = 297;

uint32_t cells_for(uint32_t pixels, uint16_t cell) {
  return static_cast<uint32_t>((uint64_t{pixels} + cell - 1) / cell);
}

// A row of placeholder cells: the first names its image row, column 0 and
// the id's high byte; the rest continue it.
std::string placeholder_row(uint32_t row, uint32_t high_byte, uint32_t columns) {
  const auto diacritics = base::placeholder_diacritics();
  std::string text;
  base::append_utf8(text, core::kPlaceholderChar);
  base::append_utf8(text, diacritics[row]);
  base::append_utf8(text, diacritics[0]);
  base::append_utf8(text, diacritics[high_byte]);
  for (uint32_t c = 1; c < columns; ++c) base::append_utf8(text, core::kPlaceholderChar);
  return text;
}

}  // namespace

void VtTerminal::place_image(uint32_t width, uint32_t height, std::span<const uint8_t> pixels,
                             CursorPolicy policy) {
  // Cells are written through the engine, which holds fed bytes while a
  // synchronized update is open, but the cursor moves at once: what the
  // update holds (all of it output from before the image) is played first.
  if (engine_->synchronized_update_active()) engine_->end_synchronized_update();
  const images::CellSize cell = images::known_cell_size({size_.cell_width, size_.cell_height});
  const auto start = engine_->cursor();
  const engine::ColumnIndex start_column{
      policy == CursorPolicy::TopLeft ? 0 : std::min(start.col.value, 65535)};
  const uint32_t rows = std::min(cells_for(height, cell.height), kMaxImageRows);
  const uint32_t image_columns = std::min<uint32_t>(cells_for(width, cell.width), 65535);
  const uint32_t columns = std::min<uint32_t>(
      static_cast<uint32_t>(std::max(engine_->cols().value - start_column.value, 0)),
      image_columns);
  if (rows == 0 || columns == 0) return;
  const auto id =
      images_.add_cell_image(pixels, width, height, cell, static_cast<uint16_t>(image_columns),
                             static_cast<uint16_t>(rows));
  if (!id) return;

  const engine::OwnerCursor saved = engine_->owner_cursor();
  const bool insert = engine_->modes() & engine::mode::kInsert;
  // The cells' foreground names the image by the id's low three bytes.
  engine_->feed(fmt::format("{}\x1b[0;38;2;{};{};{}m", insert ? "\x1b[4l" : "", (*id >> 16) & 0xFF,
                            (*id >> 8) & 0xFF, *id & 0xFF));
  if (policy == CursorPolicy::TopLeft)
    engine_->move_cursor(engine::RowIndex{0}, engine::ColumnIndex{0});
  uint32_t written = 0;
  for (uint32_t row = 0; row < rows; ++row) {
    if (row > 0) {
      if (policy == CursorPolicy::TopLeft) {
        const engine::RowIndex next = engine_->cursor().row + engine::RowCount{1};
        if (next > engine::last_row(engine_->rows())) break;
        engine_->move_cursor(next, engine::ColumnIndex{0});
      } else {
        engine_->feed("\n");  // scrolls at the bottom
      }
    }
    engine_->move_cursor(engine_->cursor().row, start_column);
    engine_->feed(placeholder_row(row, *id >> 24, columns));
    ++written;
  }
  engine_->restore_owner_cursor(saved, engine::Terminal::Position::Keep);
  if (insert) engine_->feed("\x1b[4h");
  switch (policy) {
    case CursorPolicy::Below:
      if (written > 0) {
        engine_->feed("\n");
        engine_->move_cursor(engine_->cursor().row, start_column);
      }
      break;
    case CursorPolicy::Right:
      engine_->move_cursor(engine_->cursor().row,
                           start_column + engine::ColumnCount{static_cast<int>(columns)});
      break;
    case CursorPolicy::Stay:
    case CursorPolicy::TopLeft:
      engine_->restore_owner_cursor(saved, engine::Terminal::Position::Restore);
      break;
  }
}

}  // namespace marlinth::vt
