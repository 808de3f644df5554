#pragma once
// One screen row: a fixed number of cells, the wrap flag and the side list of
// zero-width characters (combining marks, joiners, variation selectors) that
// belong to cells whose `kHasZeroWidth` flag is set.
//
// Invariants: `cells().size()` is the grid's column count; a cell flagged
// `kHasZeroWidth` has exactly one side-list entry and no other cell does; an
// entry holds at most `kMaxZeroWidthPerCell` characters.
//
// The row remembers a column from which every cell is a default blank (an
// upper bound on its used length): erasing to the end of a row that is already
// blank there (an erase after every colour change, in coloured output), and
// recycling a scrolled-off row, then touch only the cells written since. So
// every write goes through the row: `operator[]` counts the cell it hands out
// as written, `cells_for_write` a range.
//
// Change stamp: every change to the row's cells, wrap flag or zero-width
// characters sets its stamp to 0. Its terminal hands rows without a stamp a
// fresh one, unique in the process (`Terminal::stamp_screen_rows`), so two
// rows seen with the same nonzero stamp hold the same; a copy keeps the stamp
// with the cells it copies. What is drawn from a row need not be found again
// while its stamp stays.

#include <cstdint>
#include <string>
#include <vector>

#include "vt/engine/cell.hpp"

namespace marlinth::vt::engine {

// A program can stack combining marks without end; beyond this many per cell
// further ones are dropped so a row's memory stays bounded.
inline constexpr std::size_t kMaxZeroWidthPerCell = 16;

struct ZeroWidth {
  uint16_t column = 0;
  std::u32string chars;
  friend bool operator==(const ZeroWidth&, const ZeroWidth&) = default;
};

// Sets n cells from `first` to `fill`.
void fill_cells(Cell* first, std::size_t n, const Cell& fill);

class Row {
 public:
  Row() = default;
  explicit Row(std::size_t cols, const Cell& fill = Cell{})
      : cells_(cols, fill), blank_from_(is_default_cell(fill) ? 0 : cols) {}

  std::size_t size() const { return cells_.size(); }
  const Cell& operator[](std::size_t col) const { return cells_[col]; }
  Cell& operator[](std::size_t col) {
    note_written(col + 1);
    return cells_[col];
  }
  const std::vector<Cell>& cells() const { return cells_; }
  // Cells [from, to), which the caller is about to overwrite (to <= size()).
  Cell* cells_for_write(std::size_t from, std::size_t to) {
    note_written(to);
    return cells_.data() + from;
  }

  // The line continues on the next row (it was broken by auto-wrap).
  bool wrapped() const { return wrapped_; }
  void set_wrapped(bool w) {
    if (w == wrapped_) return;
    wrapped_ = w;
    stamp_ = 0;
  }

  // Zero-width characters attached to a cell (empty when none).
  std::u32string_view zero_width(std::size_t col) const;
  const std::vector<ZeroWidth>& zero_width_list() const { return zero_width_; }
  // Appends one character to a cell's list (dropped past the cap).
  void add_zero_width(std::size_t col, char32_t ch);
  void set_zero_width(std::size_t col, std::u32string chars);
  void clear_zero_width(std::size_t col) {
    if (col < cells_.size() && cells_[col].has_zero_width()) drop_zero_width(col);
  }
  // Drops the zero-width characters of cells [from, to) in one pass.
  void clear_zero_width(std::size_t from, std::size_t to) {
    // Text written at the end of what a row holds (the common case) meets
    // only blanks, which have none.
    if (!zero_width_.empty() && from < blank_from_) drop_zero_width(from, to);
  }

  // Fills [from, to) with `fill`, dropping their zero-width characters.
  void fill(std::size_t from, std::size_t to, const Cell& fill);
  // Resets every cell to `fill`, clears the wrap flag and the side list.
  void reset(const Cell& fill);
  // Changes the column count: cut at the right or padded with `fill`.
  void resize(std::size_t cols, const Cell& fill);
  // Moves cells [from, size - n) to [from + n, size) and fills the gap with
  // `fill` (insert), or the reverse (delete), within [from, end).
  void insert_cells(std::size_t from, std::size_t end, std::size_t n, const Cell& fill);
  void delete_cells(std::size_t from, std::size_t end, std::size_t n, const Cell& fill);

  // Columns used: one past the last cell that is not a default blank.
  std::size_t used_length() const;

  // 0 when the row changed since it was last stamped (see above).
  uint64_t stamp() const { return stamp_; }
  void set_stamp(uint64_t stamp) { stamp_ = stamp; }

  // Same cells, wrap flag and zero-width characters.
  friend bool operator==(const Row& a, const Row& b) {
    return a.cells_ == b.cells_ && a.wrapped_ == b.wrapped_ && a.zero_width_ == b.zero_width_;
  }

 private:
  void note_written(std::size_t end) {
    if (end > blank_from_) blank_from_ = end;
    stamp_ = 0;
  }
  void drop_zero_width(std::size_t col);
  void drop_zero_width(std::size_t from, std::size_t to);
  void shift_zero_width(std::size_t from, std::size_t end, long delta);

  std::vector<Cell> cells_;
  std::vector<ZeroWidth> zero_width_;
  bool wrapped_ = false;
  // Cells [blank_from_, size()) are default blanks without zero-width
  // characters; blank_from_ <= size().
  std::size_t blank_from_ = 0;
  uint64_t stamp_ = 0;
};

}  // namespace marlinth::vt::engine
