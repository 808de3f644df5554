#pragma once
// The terminal's text: rows turned into UTF-8 that keeps the way back to grid
// columns, a cache of that text for the scrollback, and cheap snapshots of
// scrollback plus screen for searching on another thread.
//
// Lines are absolute (see vt_terminal.hpp): with T the screen's top line and
// H the scrollback lines kept, the scrollback holds T - H to T - 1 and the
// screen T onwards. The cache holds only scrollback lines and is filled when
// someone asks for text, never while output is fed: a flood of output that no
// one searches costs nothing here.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vt/engine/row.hpp"
#include "vt/engine/terminal.hpp"

namespace marlinth::vt {

// A place in the text: an absolute line and a cell's column.
struct Point {
  engine::AbsoluteLine line;
  engine::ColumnIndex column;
  friend bool operator==(const Point&, const Point&) = default;
  friend auto operator<=>(const Point&, const Point&) = default;
};

// The text of one grid line. Immutable once built and shared between the
// cache and snapshots (which travel to the search thread). The cache keeps
// the texts of a block of lines in one arena, so that a rebuilt scrollback is
// freed a block at a time instead of a line at a time.
struct LineText {
  LineText() = default;
  // A line whose text is kept in `memory`.
  explicit LineText(std::pmr::memory_resource* memory) : text(memory) {}

  std::pmr::string text;
  // The grid column of each character, in character order. Empty while every
  // character's index is its column; otherwise one entry per character.
  std::vector<uint16_t> columns;
  // The line continues on the next line (auto-wrap).
  bool wrapped = false;

  // The text of cells [0, cols) of `row`. Trailing blanks are dropped except
  // on a wrapped row, whose last cells are the middle of a longer line.
  static LineText from_row(const engine::Row& row, std::size_t cols);
  // The same of a scrollback line in its packed form (see
  // engine/packed_row.hpp), read where it lies: equal to from_row of the row
  // it unpacks to with `cols` cells, at a fraction of the cost.
  static LineText from_packed(std::string_view packed, std::size_t cols);
  // The text of grid line `line` (a screen row or a scrollback line, as the
  // grid keeps it); none when the line is not kept.
  static std::optional<LineText> from_grid(const engine::Grid& grid, engine::ScreenLine line);
  // The column of character `index` (counting from 0), at most 65535.
  uint16_t column_of(std::size_t index) const;

  friend bool operator==(const LineText&, const LineText&) = default;
};

using SharedLineText = std::shared_ptr<const LineText>;

// Consecutive lines from `first_line` on.
struct TextLines {
  std::vector<SharedLineText> lines;
  uint64_t first_line = 0;
};

// What a reader holds of the updates it was given (see TextCache::update):
// lines [first, end), every one a scrollback line of the cache as it was in
// `generation`, whose lines stay as they are until it is rebuilt.
struct HeldLines {
  uint64_t generation = 0;
  uint64_t first = 0;
  uint64_t end = 0;
};

// A snapshot told as a change to what its reader holds: the snapshot begins
// at `first_line`, with the reader's own lines up to `fresh.first_line`,
// then `fresh`.
struct TextUpdate {
  uint64_t first_line = 0;
  TextLines fresh;
};

// The reader's side of TextCache::update: `held`, which holds at least the
// lines `update` leaves out, becomes the snapshot it tells of. Returns the
// lines `held` let go of, for the reader to hand back to the thread that made
// them: a reader mostly holds a line longer than the cache does, and a line
// freed on the thread that allocated it gives its memory straight to the
// next lines instead of through the allocator's shared bins.
std::vector<SharedLineText> apply_update(TextLines& held, TextUpdate update);

class TextCache {
 public:
  // Brings the cache up to the normal screen's current scrollback: drops
  // lines that left it, appends lines that entered it. Does nothing while
  // the alternate screen is shown.
  void refresh(const engine::Terminal& terminal);
  // The cached lines followed by fresh text of every screen row (the
  // alternate screen: its rows only).
  TextLines snapshot(const engine::Terminal& terminal) const;
  // Lines [first, end) of what `snapshot` holds, with the lines of `above`
  // logical lines above the first one beginning at or after `first` (fewer
  // when the oldest line comes first); only screen rows in that range are
  // made into text.
  TextLines snapshot(const engine::Terminal& terminal, uint64_t first, uint64_t end,
                     std::size_t above) const;
  // The snapshot `snapshot(terminal, first, end, above)` makes, less the
  // lines `held` says its reader has, and `held` made to say what the reader
  // has once it applied this one: a reader of newer and newer lines is given
  // each line once instead of all it reads above again each time.
  TextUpdate update(const engine::Terminal& terminal, uint64_t first, uint64_t end,
                    std::size_t above, HeldLines& held) const;
  // The next refresh rebuilds everything (the lines were reflowed).
  void mark_dirty() { dirty_ = true; }

  uint64_t first_line() const { return first_line_; }
  std::size_t size() const { return lines_.size(); }

 private:
  // Lines [start, end) of what `snapshot` holds.
  struct Window {
    uint64_t start = 0;
    uint64_t end = 0;
  };
  Window window(const engine::Terminal& terminal, uint64_t first, uint64_t end,
                std::size_t above) const;

  // Where the last window's walk above ended: `start` is where `above`
  // logical lines above scrollback line `point` begin, in the cache as it is
  // in `generation`, whose lines do not change. A window further down then
  // walks only the lines from there, not its whole reach again: scans that
  // follow the output would otherwise walk thousands of lines per batch.
  struct WindowMark {
    uint64_t generation = 0;
    std::size_t above = 0;
    uint64_t point = 0;
    uint64_t start = 0;
  };
  mutable std::optional<WindowMark> window_mark_;
  void append_lines(const engine::Grid& grid, uint64_t from, uint64_t end, TextLines& out) const;

  std::deque<SharedLineText> lines_;
  uint64_t first_line_ = 0;
  uint64_t generation_ = 0;  // rebuilds so far
  bool dirty_ = false;
};

// Appends the text of grid line `line` to `out`, trailing white space trimmed from what was
// appended; nothing when the line is not kept.
void line_text(const engine::Grid& grid, engine::ScreenLine line, std::string& out);

}  // namespace marlinth::vt
