/*
 * Keeps a screen's rows in a ring and hands rows leaving its top to the scrollback, counting them
 * in top_line_. Rows are reached through row(), which adds the ring's start, so scrolling either
 * moves that start or swaps rows. Reads map a line number to a live row or a packed history line,
 * and a plain resize builds a fresh ring.
 */
#include "vt/engine/grid.hpp"

#include <algorithm>
#include <utility>

#include "vt/engine/packed_row.hpp"

namespace marlinth::vt::engine {

Grid::Grid(RowCount rows, ColumnCount cols, std::size_t history_limit)
    : rows_ring_(static_cast<std::size_t>(std::max(rows.value, 1)),
                 Row(static_cast<std::size_t>(std::max(cols.value, 1)))),
      rows_(std::max(rows.value, 1)),
      cols_(std::max(cols.value, 1)),
      history_(history_limit) {}

std::optional<Grid::StoredLine> Grid::stored_line(ScreenLine screen_line) const {
  const int64_t line = screen_line.value;
  if (line >= rows_) return std::nullopt;
  if (line >= 0) return StoredLine{&row(static_cast<int>(line)), {}};
  // Counts back from the newest kept line: with 10 kept, line -3 gives back 2 and index 7. Adding
  // 1 before negating keeps even the lowest int64_t in range.
  const auto back = static_cast<uint64_t>(-(line + 1));
  if (back >= history_.size()) return std::nullopt;
  return StoredLine{nullptr, history_.packed(history_.size() - 1 - back)};
}

bool Grid::read_line(ScreenLine line, Row& out) const {
  const std::optional<StoredLine> stored = stored_line(line);
  if (!stored) return false;
  if (stored->row != nullptr) {
    out = *stored->row;
  } else {
    unpack_row(stored->packed, static_cast<std::size_t>(cols_), out);
  }
  return true;
}

void Grid::scroll_up(int top, int bottom, int n, const Cell& fill, ToHistory to_history) {
  top = std::clamp(top, 0, rows_);
  bottom = std::clamp(bottom, top, rows_);
  n = std::clamp(n, 0, bottom - top);
  if (n == 0) return;
  if (top == 0 && bottom == rows_) {
    // The whole screen: move the ring's start, recycle the rows that left.
    // Past its used length a row is default blanks already, so recycling it
    // for a default fill only clears what was written.
    const bool blank_fill = is_default_cell(fill);
    for (int i = 0; i < n; ++i) {
      Row& r = row(i);
      const std::size_t used = r.used_length();
      if (to_history == ToHistory::Yes) history_.push(r, used);
      if (blank_fill) {
        r.fill(0, used, fill);
        r.set_wrapped(false);
      } else {
        r.reset(fill);
      }
    }
    if (to_history == ToHistory::Yes) top_line_ += static_cast<uint64_t>(n);
    // Moved once, after the loop, since row(i) above counts from the old start. With 24 rows,
    // start 22 and n 5, the new start is 3.
    ring_start_ = (ring_start_ + static_cast<std::size_t>(n)) % rows_ring_.size();
    return;
  }
  if (top == 0 && to_history == ToHistory::Yes) {
    for (int i = 0; i < n; ++i) history_.push(row(i));
    top_line_ += static_cast<uint64_t>(n);
  }
  // Each swap lifts a row by n and sinks a leaving one: rows abcde with n 2 become cdeba, and the
  // last two are then reset.
  for (int r = top; r + n < bottom; ++r) std::swap(row(r), row(r + n));
  for (int r = bottom - n; r < bottom; ++r) row(r).reset(fill);
}

void Grid::scroll_down(int top, int bottom, int n, const Cell& fill) {
  top = std::clamp(top, 0, rows_);
  bottom = std::clamp(bottom, top, rows_);
  n = std::clamp(n, 0, bottom - top);
  if (n == 0) return;
  // Runs from the bottom up so that abcde with n 2 becomes edabc, leaving the pushed-out rows at
  // the top to be reset.
  for (int r = bottom - 1; r - n >= top; --r) std::swap(row(r), row(r - n));
  for (int r = top; r < top + n; ++r) row(r).reset(fill);
}

void Grid::resize(RowCount new_rows, ColumnCount new_cols, Reflow reflow, GridPoint& cursor) {
  const int rows = std::max(new_rows.value, 1);
  const int cols = std::max(new_cols.value, 1);
  if (rows == rows_ && cols == cols_) return;
  if (reflow == Reflow::On) {
    resize_reflow(rows, cols, cursor);
  } else {
    resize_plain(rows, cols, cursor);
  }
  cursor.row = RowIndex{std::clamp(cursor.row.value, 0, rows_ - 1)};
  cursor.col = ColumnIndex{std::clamp(cursor.col.value, 0, cols_ - 1)};
}

void Grid::resize_plain(int rows, int cols, GridPoint& cursor) {
  std::vector<Row> fresh;
  fresh.reserve(static_cast<std::size_t>(rows));
  // Rows that no longer fit above the cursor leave through the top, like
  // output scrolling, so the cursor's row stays on screen.
  const int drop = std::max(0, cursor.row.value + 1 - rows);
  for (int r = 0; r < drop; ++r) history_.push(row(r));
  top_line_ += static_cast<uint64_t>(drop);
  // Going from 24 rows to 10 with the cursor on row 15 drops 6 rows, keeps 6 to 15 and puts the
  // cursor on row 9. Rows left over below are discarded, not sent to history.
  for (int r = drop; r < rows_ && static_cast<int>(fresh.size()) < rows; ++r) {
    fresh.push_back(std::move(row(r)));
    fresh.back().resize(static_cast<std::size_t>(cols), Cell{});
    if (cols < cols_) fresh.back().set_wrapped(false);
  }
  while (static_cast<int>(fresh.size()) < rows) fresh.emplace_back(static_cast<std::size_t>(cols));
  cursor.row.value -= drop;
  // Ring, start and size change together, and only now, because row() above still needs the old
  // ones.
  rows_ring_ = std::move(fresh);
  ring_start_ = 0;
  rows_ = rows;
  cols_ = cols;
}

}  // namespace marlinth::vt::engine
