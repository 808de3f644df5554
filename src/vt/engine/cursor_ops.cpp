// Cursor movement, tab stops, DECSC/DECRC and the cursor style.

#include <algorithm>

#include "vt/engine/ops.hpp"

namespace marlinth::vt::engine::detail {
namespace {

int clamp_count(uint32_t n) {
  return static_cast<int>(std::min<uint32_t>(n, 1u << 16));
}

// The rows the cursor may move in vertically from where it is: the scroll
// region when it is inside it, else the screen.
int upper_stop(const State& s) {
  return s.cursor.row >= s.scroll_top ? s.scroll_top : 0;
}
int lower_stop(const State& s) {
  return s.cursor.row < s.scroll_bottom ? s.scroll_bottom - 1 : s.rows() - 1;
}

}  // namespace

void move_to(State& s, int row, int col) {
  s.cursor.row = std::clamp(row, 0, s.rows() - 1);
  s.cursor.col = std::clamp(col, 0, s.cols() - 1);
  s.cursor.pending_wrap = false;
}

void cursor_up(State& s, const Sequence& seq) {
  const int stop = upper_stop(s);
  move_to(s, std::max(stop, s.cursor.row - clamp_count(seq.params.count_at(0))), s.cursor.col);
}

void cursor_down(State& s, const Sequence& seq) {
  const int stop = lower_stop(s);
  move_to(s, std::min(stop, s.cursor.row + clamp_count(seq.params.count_at(0))), s.cursor.col);
}

void cursor_forward(State& s, const Sequence& seq) {
  const int stop = s.right_limit();
  move_to(s, s.cursor.row, std::min(stop, s.cursor.col + clamp_count(seq.params.count_at(0))));
}

void cursor_backward(State& s, const Sequence& seq) {
  const int stop = s.left_limit();
  move_to(s, s.cursor.row, std::max(stop, s.cursor.col - clamp_count(seq.params.count_at(0))));
}

void cursor_next_line(State& s, const Sequence& seq) {
  cursor_down(s, seq);
  s.cursor.col = s.left_limit();
}

void cursor_previous_line(State& s, const Sequence& seq) {
  cursor_up(s, seq);
  s.cursor.col = s.left_limit();
}

namespace {

// In origin mode, columns count from the left margin and stop at the right
// one (xterm does this for CUP, CHA and HPA alike, and limits HPR to the
// right margin too); rows count from the region's top and stop at its bottom.
int origin_col(const State& s, int col) {
  return s.modes.has(mode::kOrigin) ? std::min(col + s.margin_left, s.margin_right) : col;
}
int origin_row(const State& s, int row) {
  return s.modes.has(mode::kOrigin) ? std::min(row + s.scroll_top, s.scroll_bottom - 1) : row;
}

}  // namespace

void cursor_column(State& s, const Sequence& seq) {
  move_to(s, s.cursor.row, origin_col(s, clamp_count(seq.params.count_at(0)) - 1));
}

void cursor_column_relative(State& s, const Sequence& seq) {
  int col = s.cursor.col + clamp_count(seq.params.count_at(0));
  if (s.modes.has(mode::kOrigin)) col = std::min(col, s.margin_right);
  move_to(s, s.cursor.row, col);
}

void cursor_position(State& s, const Sequence& seq) {
  move_to(s, origin_row(s, clamp_count(seq.params.count_at(0)) - 1),
          origin_col(s, clamp_count(seq.params.count_at(1)) - 1));
}

void cursor_row(State& s, const Sequence& seq) {
  move_to(s, origin_row(s, clamp_count(seq.params.count_at(0)) - 1), s.cursor.col);
}

void cursor_row_relative(State& s, const Sequence& seq) {
  int row = s.cursor.row + clamp_count(seq.params.count_at(0));
  if (s.modes.has(mode::kOrigin)) row = std::min(row, s.scroll_bottom - 1);
  move_to(s, row, s.cursor.col);
}

int reported_row(const State& s) {
  return std::max(s.cursor.row - (s.modes.has(mode::kOrigin) ? s.scroll_top : 0) + 1, 1);
}
int reported_col(const State& s) {
  return std::max(s.cursor.col - (s.modes.has(mode::kOrigin) ? s.margin_left : 0) + 1, 1);
}

void carriage_return(State& s) {
  s.cursor.col = s.left_limit();
  s.cursor.pending_wrap = false;
}

void backspace(State& s) {
  if (s.cursor.col > s.left_limit()) --s.cursor.col;
  s.cursor.pending_wrap = false;
}

// Tabs forward stop at the right margin even from right of it (xterm moves
// such a cursor back to the margin); tabs backward ignore the margins.
// A pending wrap outlives a tab forward, as in xterm: the cursor is already at
// the margin, and the text after a TAB that follows a full row starts the next
// row instead of overwriting the row's last character.
void horizontal_tab(State& s, int n) {
  const int right = s.margin_right;
  for (int i = 0; i < n; ++i) {
    if (s.cursor.col >= right) {
      s.cursor.col = right;
      break;
    }
    s.cursor.col = s.tabs.next(s.cursor.col, right);
  }
}

void tab_forward(State& s, const Sequence& seq) {
  horizontal_tab(s, clamp_count(seq.params.count_at(0)));
}

// Unlike xterm, which leaves the wrap pending after moving the cursor back
// (the next character then lands on the next row, away from the cursor that
// reports give), a tab backward cancels it.
void tab_backward(State& s, const Sequence& seq) {
  const int n = clamp_count(seq.params.count_at(0));
  for (int i = 0; i < n && s.cursor.col > 0; ++i) s.cursor.col = s.tabs.previous(s.cursor.col, 0);
  s.cursor.pending_wrap = false;
}

void tab_clear(State& s, const Sequence& seq) {
  switch (seq.params.get(0)) {
    case 0:
      s.tabs.clear(s.cursor.col);
      break;
    case 3:
      s.tabs.clear_all();
      break;
    default:
      break;
  }
}

void tab_set(State& s, const Sequence&) {
  s.tabs.set(s.cursor.col);
}

void save_cursor(State& s, const Sequence&) {
  s.saved[s.alt_active ? 1 : 0] = SavedCursor{s.cursor, s.modes.has(mode::kOrigin)};
}

void restore_cursor(State& s, const Sequence&) {
  const auto& saved = s.saved[s.alt_active ? 1 : 0];
  if (!saved) {
    // Nothing saved: xterm restores the power-on state.
    s.cursor.pen = Cell{};
    s.cursor.charsets = Charsets{};
    s.cursor.protect = false;
    s.modes.set(mode::kOrigin, false);
    move_to(s, 0, 0);
    return;
  }
  s.cursor = saved->cursor;
  s.modes.set(mode::kOrigin, saved->origin);
  s.cursor.row = std::clamp(s.cursor.row, 0, s.rows() - 1);
  s.cursor.col = std::clamp(s.cursor.col, 0, s.cols() - 1);
  if (s.cursor.col != s.cols() - 1) s.cursor.pending_wrap = false;
}

void set_cursor_style(State& s, const Sequence& seq) {
  const uint32_t ps = seq.params.get(0);
  if (ps == 0) {
    s.program_cursor.reset();
    return;
  }
  if (ps > 6) return;
  static constexpr CursorShape kShapes[3] = {CursorShape::Block, CursorShape::Underline,
                                             CursorShape::Beam};
  s.program_cursor = CursorStyle{kShapes[(ps - 1) / 2], ps % 2 == 1};
}

}  // namespace marlinth::vt::engine::detail
