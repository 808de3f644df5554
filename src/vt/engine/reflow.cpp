// Resizing the normal grid with reflow: rows are joined into logical lines
// (a row continues into the next when its wrap flag is set), the lines are
// broken again at the new width, and the cursor follows its character.

#include <algorithm>
#include <utility>

#include "vt/engine/grid.hpp"

namespace marlinth::vt::engine {
namespace {

struct LogicalLine {
  std::vector<Cell> cells;
  std::vector<std::pair<std::size_t, std::u32string>> zero_width;  // cell offset, chars
};

void append_row(LogicalLine& line, const Row& row, std::size_t cols) {
  std::size_t end = row.wrapped() ? cols : row.used_length();
  // The leading spacer a wrapped wide character left is not content.
  if (row.wrapped() && end > 0 && row[end - 1].width() == CellWidth::LeadingSpacer) --end;
  for (std::size_t c = 0; c < end; ++c) {
    if (row[c].has_zero_width()) {
      line.zero_width.emplace_back(line.cells.size(), std::u32string(row.zero_width(c)));
    }
    Cell cell = row[c];
    cell.flags &= static_cast<uint16_t>(~cell_flag::kHasZeroWidth);
    line.cells.push_back(cell);
  }
}

// Breaks one logical line into rows of `cols` cells. `offset` (a cell offset
// into the line, or npos) is turned into the row and column it lands on.
void break_line(const LogicalLine& line, std::size_t cols, std::vector<Row>& out,
                std::size_t offset, GridPoint* where) {
  const std::size_t first = out.size();
  out.emplace_back(cols);
  std::size_t col = 0;
  std::size_t zw = 0;
  auto place_cursor = [&](std::size_t at) {
    if (where && at == offset) {
      where->row = RowIndex{static_cast<int>(out.size() - 1)};
      where->col = ColumnIndex{static_cast<int>(col)};
    }
  };
  for (std::size_t i = 0; i < line.cells.size(); ++i) {
    const Cell& cell = line.cells[i];
    const bool wide = cell.width() == CellWidth::Wide && cols >= 2;
    const std::size_t need = wide ? 2 : 1;
    if (cell.width() == CellWidth::Spacer && cols >= 2) {
      place_cursor(i);
      continue;  // re-emitted with its wide character
    }
    if (col + need > cols) {
      if (wide && col < cols) {
        Cell lead;
        lead.set_width(CellWidth::LeadingSpacer);
        out.back()[col] = lead;
      }
      out.back().set_wrapped(true);
      out.emplace_back(cols);
      col = 0;
    }
    place_cursor(i);
    Cell copy = cell;
    if (!wide && copy.width() != CellWidth::Normal) copy.set_width(CellWidth::Normal);
    out.back()[col] = copy;
    while (zw < line.zero_width.size() && line.zero_width[zw].first < i) ++zw;
    if (zw < line.zero_width.size() && line.zero_width[zw].first == i) {
      out.back().set_zero_width(col, line.zero_width[zw].second);
    }
    if (wide) {
      Cell spacer = cell;
      spacer.ch = U' ';
      spacer.set_width(CellWidth::Spacer);
      out.back()[col + 1] = spacer;
    }
    col += need;
  }
  if (where && offset != static_cast<std::size_t>(-1) && offset >= line.cells.size()) {
    // The cursor stood in the blank space after the text.
    const std::size_t past = offset - line.cells.size() + col;
    std::size_t row = out.size() - 1 + past / cols;
    while (out.size() <= row) {
      out.back().set_wrapped(false);
      out.emplace_back(cols);
    }
    where->row = RowIndex{static_cast<int>(row)};
    where->col = ColumnIndex{static_cast<int>(past % cols)};
  }
  (void)first;
}

}  // namespace

void Grid::resize_reflow(int rows, int cols, GridPoint& cursor) {
  const auto old_cols = static_cast<std::size_t>(cols_);
  const auto new_cols = static_cast<std::size_t>(cols);
  const uint64_t oldest = top_line_ - history_.size();

  // Screen rows below both the cursor and the last written row carry nothing.
  int last_row = std::clamp(cursor.row.value, 0, rows_ - 1);
  for (int r = rows_ - 1; r > last_row; --r) {
    if (row(r).used_length() > 0 || row(r).wrapped()) {
      last_row = r;
      break;
    }
  }

  std::vector<Row> out;
  GridPoint moved;
  LogicalLine line;
  std::size_t cursor_offset = static_cast<std::size_t>(-1);
  Row scratch;
  auto take = [&](const Row& r, bool is_cursor_row) {
    if (is_cursor_row)
      cursor_offset = line.cells.size() + static_cast<std::size_t>(cursor.col.value);
    append_row(line, r, old_cols);
    if (!r.wrapped()) {
      const bool has_cursor = cursor_offset != static_cast<std::size_t>(-1);
      break_line(line, new_cols, out, cursor_offset, has_cursor ? &moved : nullptr);
      cursor_offset = static_cast<std::size_t>(-1);
      line.cells.clear();
      line.zero_width.clear();
    }
  };
  for (std::size_t i = 0; i < history_.size(); ++i) {
    history_.read(i, old_cols, scratch);
    take(scratch, false);
  }
  for (int r = 0; r <= last_row; ++r) {
    Row copy = row(r);
    if (r == last_row) copy.set_wrapped(false);
    take(copy, r == cursor.row.value);
  }

  const std::size_t total = out.size();
  std::size_t start =
      total > static_cast<std::size_t>(rows) ? total - static_cast<std::size_t>(rows) : 0;
  start = std::min(start, static_cast<std::size_t>(moved.row.value));

  history_.clear();
  const std::size_t limit = history_.limit();
  history_.set_limit(0);
  history_.set_limit(limit);
  for (std::size_t i = 0; i < start; ++i) history_.push(out[i]);
  // A line's number counts the lines that left the top, so it never goes
  // back: lines that come back from the scrollback (a wider or taller window)
  // take numbers above the old top rather than reusing the ones they had.
  top_line_ = std::max(top_line_, oldest + start);

  rows_ring_.clear();
  for (std::size_t i = start; i < total && rows_ring_.size() < static_cast<std::size_t>(rows);
       ++i) {
    rows_ring_.push_back(std::move(out[i]));
  }
  if (!rows_ring_.empty() && rows_ring_.size() == static_cast<std::size_t>(rows)) {
    rows_ring_.back().set_wrapped(rows_ring_.back().wrapped() && start + rows_ring_.size() < total);
  }
  while (rows_ring_.size() < static_cast<std::size_t>(rows)) rows_ring_.emplace_back(new_cols);
  ring_start_ = 0;
  rows_ = rows;
  cols_ = cols;
  cursor.row = RowIndex{moved.row.value - static_cast<int>(start)};
  cursor.col = moved.col;
}

}  // namespace marlinth::vt::engine
