#pragma once
// One grid (the normal or the alternate screen): its screen rows, its
// scrollback and the count of lines that have left its top.
//
// Coordinates (see coordinates.hpp): screen rows are 0 (top) to rows() - 1;
// a `ScreenLine` is 0 at the screen's top row, negative in the scrollback (-1
// the newest kept). The absolute number of screen row r is
// `top_line().value + r`; the oldest kept line is `top_line().value - history()`. `top_line()` only
// grows while output is fed; a resize that reflows moves it so the oldest kept line keeps its
// number.
//
// Screen rows live in a ring: scrolling the whole screen by one line moves the
// ring's start and recycles one row, whatever the screen's size.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "vt/engine/coordinates.hpp"
#include "vt/engine/row.hpp"
#include "vt/engine/scrollback.hpp"

namespace marlinth::vt::engine {

enum class Reflow : uint8_t { Off, On };
// Whether rows scrolled off the screen's top are kept as scrollback (output
// scrolling) or simply dropped (deleting lines).
enum class ToHistory : uint8_t { No, Yes };

// A cursor position carried through a resize.
struct GridPoint {
  RowIndex row;
  ColumnIndex col;
};

class Grid {
 public:
  Grid(RowCount rows, ColumnCount cols, std::size_t history_limit);

  RowCount rows() const { return RowCount{rows_}; }
  ColumnCount cols() const { return ColumnCount{cols_}; }
  AbsoluteLine top_line() const { return AbsoluteLine{top_line_}; }
  std::size_t history() const { return history_.size(); }
  std::size_t history_limit() const { return history_.limit(); }
  void set_history_limit(std::size_t limit) { history_.set_limit(limit); }
  void clear_history() { history_.clear(); }
  const Scrollback& scrollback() const { return history_; }

  Row& row(int r) { return rows_ring_[ring_index(r)]; }
  const Row& row(int r) const { return rows_ring_[ring_index(r)]; }

  // Any kept line (see the coordinates above) expanded into `out`; false and
  // `out` untouched when the line is not kept or below the screen.
  bool read_line(ScreenLine line, Row& out) const;
  // Any kept line as it is stored, without a copy: a screen row, or a
  // scrollback line still packed (see packed_row.hpp; as wide as cols()).
  // Valid until the grid changes.
  struct StoredLine {
    const Row* row = nullptr;  // null for a scrollback line
    std::string_view packed;
  };
  std::optional<StoredLine> stored_line(ScreenLine line) const;

  // Scrolls rows [top, bottom) up by n; the rows coming in at the bottom are
  // filled with `fill`. With `ToHistory::Yes` and top == 0 the rows leaving
  // go to the scrollback and count as having left the grid's top.
  void scroll_up(int top, int bottom, int n, const Cell& fill, ToHistory to_history);
  // Scrolls rows [top, bottom) down by n, blank rows coming in at the top.
  void scroll_down(int top, int bottom, int n, const Cell& fill);

  // Resizes to rows × cols (each at least 1). With reflow, wrapped lines are
  // joined and broken again at the new width, and lines move between the
  // scrollback and the screen so that the cursor's text stays in view; without
  // it, rows are cut or padded and the screen keeps its top. `cursor` is
  // moved with its text and ends inside the new screen.
  void resize(RowCount rows, ColumnCount cols, Reflow reflow, GridPoint& cursor);

 private:
  // r is a screen row (0 <= r < rows), so one subtraction wraps it. The ring
  // always holds `rows_` rows: taking the count from `rows_` spares the hot
  // path a load of the vector's end and a division.
  std::size_t ring_index(int r) const {
    const std::size_t i = ring_start_ + static_cast<std::size_t>(r);
    const auto n = static_cast<std::size_t>(rows_);
    return i >= n ? i - n : i;
  }
  void resize_plain(int rows, int cols, GridPoint& cursor);
  void resize_reflow(int rows, int cols, GridPoint& cursor);

  std::vector<Row> rows_ring_;
  std::size_t ring_start_ = 0;
  int rows_;
  int cols_;
  uint64_t top_line_ = 0;
  Scrollback history_;
};

}  // namespace marlinth::vt::engine
