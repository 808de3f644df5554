#pragma once
// The engine's state and the operations on it (internal to the engine).
//
// `State` is everything a sequence can change; the operations are free
// functions grouped by concern in their own files (print, cursor, erase,
// scroll, modes, SGR, OSC, reports). Coordinates: cursor row and column are
// screen cells from 0; the scroll region is rows [scroll_top, scroll_bottom)
// and the horizontal margins columns [margin_left, margin_right].
// Invariants: 0 <= row < rows, 0 <= col < cols; `pending_wrap` only at the
// right margin or the last column.

#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "vt/engine/cell.hpp"
#include "vt/engine/charsets.hpp"
#include "vt/engine/cursor_style.hpp"
#include "vt/engine/events.hpp"
#include "vt/engine/grapheme.hpp"
#include "vt/engine/grid.hpp"
#include "vt/engine/modes.hpp"
#include "vt/engine/parser.hpp"
#include "vt/engine/tab_stops.hpp"
#include "vt/engine/terminal_options.hpp"

namespace marlinth::vt::engine::detail {

// Programs rarely nest kitty keyboard pushes; past this depth the oldest entry
// is dropped, so the stack cannot grow without bound.
inline constexpr std::size_t kKittyStackDepth = 16;
// Title pushes (CSI 22 t) kept at most; older ones are dropped, so a program
// that pushes without popping cannot grow the stack without bound.
inline constexpr std::size_t kTitleStackDepth = 10;
// Hyperlink numbers are 16-bit in a cell; once the table is full, new links
// are not recorded (the text still prints).
inline constexpr std::size_t kMaxHyperlinks = 65535;
// Links live as long as the terminal (scrollback cells refer to them by
// number) and each may be as long as an OSC string: past this many bytes of
// ids and targets new links are not recorded either, so a program cannot grow
// the table without bound.
inline constexpr std::size_t kMaxHyperlinkBytes = 16u << 20;

struct Cursor {
  int row = 0;
  int col = 0;
  bool pending_wrap = false;
  Cell pen;  // attributes new text gets (its `ch` is unused)
  Charsets charsets;
  // DECSCA: new text is to be protected from selective erase. Kept and
  // reported only: no erase keeps protected cells apart.
  bool protect = false;
};

// DECSC, SCOSC and mode 1049 save the position with its pending wrap, the
// pen, the character sets, the protection choice and origin mode; auto-wrap
// is not saved, as in xterm, so a restore never turns it back on.
struct SavedCursor {
  Cursor cursor;
  bool origin = false;
};

struct Hyperlink {
  std::string id;
  std::string uri;
};

struct State {
  State(RowCount rows, ColumnCount cols, TerminalOptions opts, Listener* l);

  TerminalOptions options;
  Listener* listener;
  Grid normal;
  Grid alternate;
  bool alt_active = false;
  Cursor cursor;
  std::array<std::optional<SavedCursor>, 2> saved{};  // per screen: normal, alternate
  GridPoint normal_cursor_on_switch;  // where the cursor was when the alternate screen came
  int scroll_top = 0;
  int scroll_bottom = 0;  // exclusive
  int margin_left = 0;
  int margin_right = 0;             // inclusive
  bool lr_margins_enabled = false;  // DECLRMM (69)
  Modes modes;
  GraphemeMode grapheme_mode = GraphemeMode::Untouched;
  bool command_output_running = false;
  TabStops tabs;
  std::optional<CursorStyle> program_cursor;
  std::array<std::optional<Rgb>, slot::kCount> color_overrides{};
  std::vector<Hyperlink> hyperlinks;  // link n is hyperlinks[n - 1]
  std::unordered_map<std::string, uint16_t> hyperlink_index;
  std::size_t hyperlink_bytes = 0;                  // ids and targets held by the two above
  std::array<std::vector<uint8_t>, 2> kitty_stack;  // per screen; back() is in force
  std::vector<std::string> title_stack;
  std::string title;
  uint8_t modify_other_keys = 0;  // 0-2, CSI > 4 ; n m
  bool sync_requested = false;    // DECSET 2026 seen: the feeder starts buffering

  // Printing: the last written cell, for attaching zero-width characters.
  bool last_valid = false;
  int last_row = 0;
  int last_col = 0;
  GraphemeBreaker breaker;

  Grid& grid() { return alt_active ? alternate : normal; }
  const Grid& grid() const { return alt_active ? alternate : normal; }
  // Unwrapped once here: the operations count rows and columns in ints.
  int rows() const { return grid().rows().value; }
  int cols() const { return grid().cols().value; }
  GridPoint cursor_point() const {
    return GridPoint{RowIndex{cursor.row}, ColumnIndex{cursor.col}};
  }
  Row& row(int r) { return grid().row(r); }
  void emit(Event e) {
    if (listener) listener->on_event(std::move(e));
  }
  void write_back(std::string bytes) { emit(WriteToProgram{std::move(bytes)}); }
  // A blank cell carrying the pen's background.
  Cell erase_cell() const { return blank_cell(cursor.pen.bg); }
  // The columns the cursor moves and text flows within, as xterm has them
  // with left/right margins (DECLRMM): a cursor at or right of the left
  // margin stops at it, one left of it at the first column; a cursor at or
  // left of the right margin stops at it, one right of it at the last column.
  // Without DECLRMM the margins are the whole row.
  int left_limit() const { return cursor.col >= margin_left ? margin_left : 0; }
  int right_limit() const { return cursor.col <= margin_right ? margin_right : cols() - 1; }
  bool full_width_region() const { return margin_left == 0 && margin_right == cols() - 1; }
  uint8_t kitty_flags() const;
  void sync_kitty_mode();
};

}  // namespace marlinth::vt::engine::detail
