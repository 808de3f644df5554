// Erasing and editing: ED, EL, ECH, ICH, DCH, IL, DL, DECALN. Erased cells
// take the pen's background (back-colour erase, as xterm does).

#include <algorithm>
#include <utility>

#include "vt/engine/ops.hpp"

namespace marlinth::vt::engine::detail {
namespace {

// Caps the parameter at 65536 before it becomes an int, so a value such as 4294967295 can't turn
// negative and adding a column to it can't overflow.
int count(const Sequence& seq) {
  return static_cast<int>(std::min<uint32_t>(seq.params.count_at(0), 1u << 16));
}

// Blanks the other half of wide characters cut by an edit at [from, to).
void split_wide_edges(Row& row, int from, int to, int cols) {
  // A spacer at `from` belongs to a character that starts one cell before the range. With a wide
  // character in columns 4 and 5, an edit at [5, 8) turns column 4 into a plain space here, and an
  // edit at [2, 5) does the same to column 5 below. Cells inside the range are left for the caller
  // to overwrite.
  if (from > 0 && from < cols &&
      std::as_const(row)[static_cast<std::size_t>(from)].width() == CellWidth::Spacer) {
    Cell& lead = row[static_cast<std::size_t>(from - 1)];
    row.clear_zero_width(static_cast<std::size_t>(from - 1));
    lead.ch = U' ';
    lead.set_width(CellWidth::Normal);
  }
  if (to > 0 && to < cols &&
      std::as_const(row)[static_cast<std::size_t>(to - 1)].width() == CellWidth::Wide) {
    Cell& spacer = row[static_cast<std::size_t>(to)];
    spacer.ch = U' ';
    spacer.set_width(CellWidth::Normal);
  }
}

// `scroll_bottom` is one past the region's last row, while `margin_right` is the last column
// itself.
bool cursor_in_region(const State& s) {
  return s.cursor.row >= s.scroll_top && s.cursor.row < s.scroll_bottom &&
         s.cursor.col >= s.margin_left && s.cursor.col <= s.margin_right;
}

}  // namespace

void erase_cells(State& s, int row, int from, int to) {
  const int cols = s.cols();
  from = std::clamp(from, 0, cols);
  to = std::clamp(to, from, cols);
  if (from == to) return;
  Row& r = s.row(row);
  // Must run before the fill, which overwrites the width classes that show where a wide character
  // is cut.
  split_wide_edges(r, from, to, cols);
  r.fill(static_cast<std::size_t>(from), static_cast<std::size_t>(to), s.erase_cell());
  // With its end erased, the row's text no longer runs on into the next row.
  if (to == cols) r.set_wrapped(false);
}

void erase_display(State& s, const Sequence& seq) {
  const int rows = s.rows();
  const int cols = s.cols();
  s.cursor.pending_wrap = false;
  switch (seq.params.get(0)) {
    case 0:
      erase_cells(s, s.cursor.row, s.cursor.col, cols);
      for (int r = s.cursor.row + 1; r < rows; ++r) erase_cells(s, r, 0, cols);
      break;
    case 1:
      for (int r = 0; r < s.cursor.row; ++r) erase_cells(s, r, 0, cols);
      erase_cells(s, s.cursor.row, 0, s.cursor.col + 1);
      break;
    case 2:
      for (int r = 0; r < rows; ++r) erase_cells(s, r, 0, cols);
      break;
    case 3:
      s.grid().clear_history();
      break;
    default:
      break;
  }
}

void erase_line(State& s, const Sequence& seq) {
  const int cols = s.cols();
  s.cursor.pending_wrap = false;
  switch (seq.params.get(0)) {
    case 0:
      erase_cells(s, s.cursor.row, s.cursor.col, cols);
      break;
    case 1:
      erase_cells(s, s.cursor.row, 0, s.cursor.col + 1);
      break;
    case 2:
      erase_cells(s, s.cursor.row, 0, cols);
      break;
    default:
      break;
  }
}

void erase_chars(State& s, const Sequence& seq) {
  s.cursor.pending_wrap = false;
  Row& r = s.row(s.cursor.row);
  const int from = s.cursor.col;
  const int to = std::min(s.cols(), from + count(seq));
  split_wide_edges(r, from, to, s.cols());
  r.fill(static_cast<std::size_t>(from), static_cast<std::size_t>(to), s.erase_cell());
}

void insert_blanks(State& s, int col, int end, int n) {
  Row& r = s.row(s.cursor.row);
  // Inserting inside a wide character erases it, as xterm does: both halves
  // become blanks, and the inserted cells go between them.
  if (col > 0 && r[static_cast<std::size_t>(col)].width() == CellWidth::Spacer) {
    // The empty range at `col` blanks the left half in `col - 1`; the second check in there then
    // finds that cell already Normal. So the cell at `col` is still a Spacer until the next line
    // resets it.
    split_wide_edges(r, col, col, s.cols());
    r[static_cast<std::size_t>(col)].set_width(CellWidth::Normal);
  }
  // Keeps the shift within [col, end). With `end` 80 and `n` 3, column 76 moves to 79 and columns
  // 77-79 drop out, so a wide character starting at 76 would lose its spacer.
  n = std::min(n, end - col);
  // The character pushed across the right margin may be half of a wide one.
  if (end - n > 0 && r[static_cast<std::size_t>(end - n - 1)].width() == CellWidth::Wide) {
    r[static_cast<std::size_t>(end - n - 1)].ch = U' ';
    r[static_cast<std::size_t>(end - n - 1)].set_width(CellWidth::Normal);
  }
  r.insert_cells(static_cast<std::size_t>(col), static_cast<std::size_t>(end),
                 static_cast<std::size_t>(n), s.erase_cell());
}

void insert_chars(State& s, const Sequence& seq) {
  if (s.cursor.col < s.margin_left || s.cursor.col > s.margin_right) return;
  s.cursor.pending_wrap = false;
  insert_blanks(s, s.cursor.col, s.margin_right + 1, count(seq));
}

void delete_chars(State& s, const Sequence& seq) {
  if (s.cursor.col < s.margin_left || s.cursor.col > s.margin_right) return;
  s.cursor.pending_wrap = false;
  Row& r = s.row(s.cursor.row);
  const int end = s.margin_right + 1;
  const int n = std::min(count(seq), end - s.cursor.col);
  // Mends both cuts before the shift: the cell at cursor + n is about to move to the cursor's
  // column and mustn't arrive there as a spacer without its character.
  split_wide_edges(r, s.cursor.col, s.cursor.col + n, s.cols());
  r.delete_cells(static_cast<std::size_t>(s.cursor.col), static_cast<std::size_t>(end),
                 static_cast<std::size_t>(n), s.erase_cell());
}

void insert_lines(State& s, const Sequence& seq) {
  if (!cursor_in_region(s)) return;
  const int n = std::min(count(seq), s.scroll_bottom - s.cursor.row);
  if (s.full_width_region()) {
    s.grid().scroll_down(s.cursor.row, s.scroll_bottom, n, s.erase_cell());
  } else {
    // Bottom up, so that each row is read before it is overwritten. With `scroll_bottom` 7, the
    // cursor on row 3 and `n` 2, row 6 takes row 4 and row 5 takes row 3, then rows 3 and 4 are
    // erased.
    for (int r = s.scroll_bottom - 1; r >= s.cursor.row + n; --r) {
      copy_margin_cells(s.row(r), s.row(r - n), s.margin_left, s.margin_right);
    }
    for (int r = s.cursor.row; r < s.cursor.row + n; ++r)
      erase_cells(s, r, s.margin_left, s.margin_right + 1);
  }
  s.cursor.col = s.margin_left;
  s.cursor.pending_wrap = false;
}

void delete_lines(State& s, const Sequence& seq) {
  if (!cursor_in_region(s)) return;
  const int n = std::min(count(seq), s.scroll_bottom - s.cursor.row);
  if (s.full_width_region()) {
    // Deleted lines don't go to the scrollback.
    s.grid().scroll_up(s.cursor.row, s.scroll_bottom, n, s.erase_cell(), ToHistory::No);
  } else {
    // Top down here, since the sources lie below: with the same numbers row 3 takes row 5 and row
    // 4 takes row 6, then rows 5 and 6 are erased.
    for (int r = s.cursor.row; r + n < s.scroll_bottom; ++r) {
      copy_margin_cells(s.row(r), s.row(r + n), s.margin_left, s.margin_right);
    }
    for (int r = s.scroll_bottom - n; r < s.scroll_bottom; ++r)
      erase_cells(s, r, s.margin_left, s.margin_right + 1);
  }
  s.cursor.col = s.margin_left;
  s.cursor.pending_wrap = false;
}

// Fills with default colours, not the pen's background, and opens the scroll region and margins to
// the whole screen. `move_to` also cancels a pending wrap.
void screen_alignment(State& s, const Sequence&) {
  Cell e;
  e.ch = U'E';
  for (int r = 0; r < s.rows(); ++r) s.row(r).reset(e);
  s.scroll_top = 0;
  s.scroll_bottom = s.rows();
  s.margin_left = 0;
  s.margin_right = s.cols() - 1;
  move_to(s, 0, 0);
}

}  // namespace marlinth::vt::engine::detail
