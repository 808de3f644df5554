// Line feeds, index and reverse index, SU/SD and the scroll margins.
// Scrolling the full-width region that starts at the screen's top moves rows
// into the scrollback; with left/right margins only the cells between them move.

#include <algorithm>

#include "vt/engine/ops.hpp"

namespace marlinth::vt::engine::detail {

// The source row must be a different row from `dst`; the callers ensure this by returning early
// when n is 0. The copied cell loses its zero-width flag first, since `dst` holds no side-list
// entry for it yet; `set_zero_width` then attaches the characters.
void copy_margin_cells(Row& dst, const Row& src, int left, int right) {
  for (int c = left; c <= right; ++c) {
    const auto col = static_cast<std::size_t>(c);
    // This must come before the cell is overwritten: it looks at the old cell's flag to know
    // whether there is an entry to drop.
    dst.clear_zero_width(col);
    Cell cell = src[col];
    cell.flags &= static_cast<uint16_t>(~cell_flag::kHasZeroWidth);
    dst[col] = cell;
    if (src[col].has_zero_width()) dst.set_zero_width(col, std::u32string(src.zero_width(col)));
  }
}

void scroll_region_up(State& s, int n) {
  // A count past the region's height just blanks the whole region.
  n = std::clamp(n, 0, s.scroll_bottom - s.scroll_top);
  if (n == 0) return;
  if (s.full_width_region()) {
    s.grid().scroll_up(s.scroll_top, s.scroll_bottom, n, s.erase_cell(), ToHistory::Yes);
    return;
  }
  // Going downwards reads each source row before it is overwritten. With rows [2, 6) and n = 1,
  // rows 2 to 4 take 3 to 5 and row 5 is erased.
  for (int r = s.scroll_top; r + n < s.scroll_bottom; ++r) {
    copy_margin_cells(s.row(r), s.row(r + n), s.margin_left, s.margin_right);
  }
  for (int r = s.scroll_bottom - n; r < s.scroll_bottom; ++r) {
    erase_cells(s, r, s.margin_left, s.margin_right + 1);
  }
}

void scroll_region_down(State& s, int n) {
  n = std::clamp(n, 0, s.scroll_bottom - s.scroll_top);
  if (n == 0) return;
  if (s.full_width_region()) {
    s.grid().scroll_down(s.scroll_top, s.scroll_bottom, n, s.erase_cell());
    return;
  }
  // Bottom to top here, because the sources lie above their targets.
  for (int r = s.scroll_bottom - 1; r - n >= s.scroll_top; --r) {
    copy_margin_cells(s.row(r), s.row(r - n), s.margin_left, s.margin_right);
  }
  for (int r = s.scroll_top; r < s.scroll_top + n; ++r) {
    erase_cells(s, r, s.margin_left, s.margin_right + 1);
  }
}

void index_down(State& s) {
  s.cursor.pending_wrap = false;
  if (s.cursor.row == s.scroll_bottom - 1) {
    // Outside the left/right margins the cursor stays put and nothing scrolls.
    if (s.cursor.col >= s.margin_left && s.cursor.col <= s.margin_right) scroll_region_up(s, 1);
  } else if (s.cursor.row < s.rows() - 1) {
    ++s.cursor.row;
  }
}

void line_feed(State& s) {
  index_down(s);
  if (s.modes.has(mode::kLineFeedNewLine)) carriage_return(s);
}

void reverse_index(State& s) {
  s.cursor.pending_wrap = false;
  if (s.cursor.row == s.scroll_top) {
    if (s.cursor.col >= s.margin_left && s.cursor.col <= s.margin_right) scroll_region_down(s, 1);
  } else if (s.cursor.row > 0) {
    --s.cursor.row;
  }
}

void next_line(State& s) {
  index_down(s);
  carriage_return(s);
}

void scroll_up_op(State& s, const Sequence& seq) {
  // Capped while still unsigned, so a huge parameter cannot turn negative as an int.
  scroll_region_up(s, static_cast<int>(std::min<uint32_t>(seq.params.count_at(0), 1u << 16)));
}

void scroll_down_op(State& s, const Sequence& seq) {
  scroll_region_down(s, static_cast<int>(std::min<uint32_t>(seq.params.count_at(0), 1u << 16)));
}

void set_top_bottom_margins(State& s, const Sequence& seq) {
  const int rows = s.rows();
  const int top =
      static_cast<int>(std::min<uint32_t>(seq.params.count_at(0), static_cast<uint32_t>(rows))) - 1;
  const uint32_t b = seq.params.get(1);
  // One-based inclusive equals zero-based exclusive, so only the top loses 1: 5;10 gives rows [4,
  // 10).
  const int bottom = b == 0 || b > static_cast<uint32_t>(rows) ? rows : static_cast<int>(b);
  if (top + 1 >= bottom) return;  // a region needs two rows; xterm ignores the rest
  s.scroll_top = top;
  s.scroll_bottom = bottom;
  move_to(s, s.modes.has(mode::kOrigin) ? top : 0,
          s.modes.has(mode::kOrigin) && s.lr_margins_enabled ? s.margin_left : 0);
}

void set_left_right_margins_or_save(State& s, const Sequence& seq) {
  // CSI s has two meanings, told apart by DECLRMM alone.
  if (!s.lr_margins_enabled) {
    save_cursor(s, seq);  // SCOSC
    return;
  }
  const int cols = s.cols();
  const int left =
      static_cast<int>(std::min<uint32_t>(seq.params.count_at(0), static_cast<uint32_t>(cols))) - 1;
  const uint32_t r = seq.params.get(1);
  // The right margin is inclusive, hence the - 1: 10;70 gives columns 9 to 69.
  const int right = (r == 0 || r > static_cast<uint32_t>(cols) ? cols : static_cast<int>(r)) - 1;
  if (left >= right) return;
  s.margin_left = left;
  s.margin_right = right;
  move_to(s, s.modes.has(mode::kOrigin) ? s.scroll_top : 0, s.modes.has(mode::kOrigin) ? left : 0);
}

}  // namespace marlinth::vt::engine::detail
