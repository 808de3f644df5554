/*
 * Edits one row of cells and its side list of zero-width characters, which is keyed by column. A
 * flag on the cell says whether the list holds an entry for it, so whatever moves, drops or
 * overwrites cells must keep the list in step. The methods also share blank_from_, an upper bound
 * past which cells are blank: blanking stops there and the search for the last used cell starts
 * there. Writes report how far they reach through note_written, and stamp_ goes to 0 when content
 * changes.
 */
#include "vt/engine/row.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace marlinth::vt::engine {

// The flag is tested first, so ordinary cells cost no search of the list. The returned view points
// into the row's own string and must not be kept across an edit of the row.
std::u32string_view Row::zero_width(std::size_t col) const {
  if (col >= cells_.size() || !cells_[col].has_zero_width()) return {};
  for (const auto& z : zero_width_) {
    if (z.column == col) return z.chars;
  }
  return {};
}

void Row::add_zero_width(std::size_t col, char32_t ch) {
  if (col >= cells_.size()) return;
  Cell& cell = cells_[col];
  if (cell.has_zero_width()) {
    for (auto& z : zero_width_) {
      if (z.column == col) {
        // A full list drops the character silently, and stamp_ stays because nothing changed.
        if (z.chars.size() < kMaxZeroWidthPerCell) {
          z.chars.push_back(ch);
          stamp_ = 0;
        }
        return;
      }
    }
  }
  cell.flags |= cell_flag::kHasZeroWidth;
  note_written(col + 1);
  zero_width_.push_back(ZeroWidth{static_cast<uint16_t>(col), std::u32string(1, ch)});
}

void Row::set_zero_width(std::size_t col, std::u32string chars) {
  // Clearing first makes this a replacement, without a second entry for the column; an empty
  // `chars` just removes the old one.
  clear_zero_width(col);
  if (chars.empty() || col >= cells_.size()) return;
  if (chars.size() > kMaxZeroWidthPerCell) chars.resize(kMaxZeroWidthPerCell);
  cells_[col].flags |= cell_flag::kHasZeroWidth;
  note_written(col + 1);
  zero_width_.push_back(ZeroWidth{static_cast<uint16_t>(col), std::move(chars)});
}

// `col` must lie inside the row, since it is not checked here.
void Row::drop_zero_width(std::size_t col) {
  stamp_ = 0;
  cells_[col].flags &= static_cast<uint16_t>(~cell_flag::kHasZeroWidth);
  std::erase_if(zero_width_, [col](const ZeroWidth& z) { return z.column == col; });
}

void Row::drop_zero_width(std::size_t from, std::size_t to) {
  const std::size_t dropped = std::erase_if(zero_width_, [&](const ZeroWidth& z) {
    if (z.column < from || z.column >= to) return false;
    cells_[z.column].flags &= static_cast<uint16_t>(~cell_flag::kHasZeroWidth);
    return true;
  });
  if (dropped != 0) stamp_ = 0;
}

void Row::fill(std::size_t from, std::size_t to, const Cell& fill) {
  to = std::min(to, cells_.size());
  if (from >= to) return;
  // The flags of the erased entries need no clearing: the cells that carried them are overwritten
  // below.
  if (!zero_width_.empty() && std::erase_if(zero_width_, [&](const ZeroWidth& z) {
                                return z.column >= from && z.column < to;
                              }) != 0) {
    stamp_ = 0;
  }
  if (is_default_cell(fill)) {
    // Blanking: the cells from blank_from_ on are blank already, and the
    // row keeps its stamp when nothing else is blanked.
    if (from >= blank_from_) return;
    stamp_ = 0;
    fill_cells(cells_.data() + from, std::min(to, blank_from_) - from, fill);
    // With blank_from_ at 10, blanking 6 to 20 writes cells 6 to 9 and lowers the bound to 6.
    // Blanking 2 to 5 leaves it at 10, as cells 5 to 9 may still hold text.
    if (to >= blank_from_) blank_from_ = from;
    return;
  }
  fill_cells(cells_.data() + from, to - from, fill);
  note_written(to);
}

void fill_cells(Cell* first, std::size_t n, const Cell& fill) {
  if (n <= 4) {
    for (std::size_t i = 0; i < n; ++i) first[i] = fill;
    return;
  }
  if (is_default_cell(fill)) {
    // Blanking (every recycled scrolled-off row, most erasing) copies eight
    // blanks at a time: a copy of fixed size compiles to wide moves, where
    // one whose length is known only at run time became a string
    // instruction whose start-up cost more than blanking a short row.
    static const std::array<Cell, 8> blanks{};
    std::size_t i = 0;
    for (; i + blanks.size() <= n; i += blanks.size())
      std::memcpy(static_cast<void*>(first + i), blanks.data(), sizeof blanks);
    for (; i < n; ++i) first[i] = fill;
    return;
  }
  if (n <= 32) {
    for (std::size_t i = 0; i < n; ++i) first[i] = fill;
    return;
  }
  // Doubling copies: a screen row is filled in a few wide memcpy calls.
  first[0] = fill;
  std::size_t done = 1;
  while (done < n) {
    // The copy never exceeds what is already filled, so source and target cannot overlap, as
    // memcpy requires. For 80 cells the filled part grows 1, 2, 4 and so on to 64, and the last
    // copy adds 16.
    const std::size_t k = std::min(done, n - done);
    std::memcpy(static_cast<void*>(first + done), first, k * sizeof(Cell));
    done += k;
  }
}

void Row::reset(const Cell& fill) {
  if (is_default_cell(fill)) {
    // Cells from blank_from_ on are blank already, so a short row is cheap to recycle.
    fill_cells(cells_.data(), blank_from_, fill);
    blank_from_ = 0;
  } else {
    fill_cells(cells_.data(), cells_.size(), fill);
    blank_from_ = cells_.size();
  }
  zero_width_.clear();
  wrapped_ = false;
  stamp_ = 0;
}

void Row::resize(std::size_t cols, const Cell& fill) {
  if (cols < cells_.size()) {
    std::erase_if(zero_width_, [cols](const ZeroWidth& z) { return z.column >= cols; });
  }
  // New cells that are not blank must lie below the bound, or later blanking would skip them.
  // Blank ones leave it as it is.
  if (cols > cells_.size() && fill != Cell{}) blank_from_ = cols;
  cells_.resize(cols, fill);
  blank_from_ = std::min(blank_from_, cols);
  stamp_ = 0;
}

// Moves only the column keys; the flags travel with the cells. Entries that would leave the range
// must be erased beforehand.
void Row::shift_zero_width(std::size_t from, std::size_t end, long delta) {
  for (auto& z : zero_width_) {
    if (z.column >= from && z.column < end) z.column = static_cast<uint16_t>(z.column + delta);
  }
}

void Row::insert_cells(std::size_t from, std::size_t end, std::size_t n, const Cell& fill) {
  end = std::min(end, cells_.size());
  if (from >= end) return;
  n = std::min(n, end - from);
  note_written(end);
  // Characters pushed past `end` are lost with their zero-width lists.
  if (!zero_width_.empty()) {
    // Inserting 2 cells at 2 with `end` 8 drops the entries of columns 6 and 7, then moves those
    // of 2 to 5 up to 4 to 7. Shifting first would mix the lost entries with the ones arriving in
    // their columns.
    std::erase_if(zero_width_,
                  [&](const ZeroWidth& z) { return z.column >= end - n && z.column < end; });
    shift_zero_width(from, end - n, static_cast<long>(n));
  }
  auto first = cells_.begin() + static_cast<long>(from);
  auto last = cells_.begin() + static_cast<long>(end);
  // The ranges overlap and move right, so the copy has to run from the back.
  std::move_backward(first, last - static_cast<long>(n), last);
  std::fill(first, first + static_cast<long>(n), fill);
}

void Row::delete_cells(std::size_t from, std::size_t end, std::size_t n, const Cell& fill) {
  end = std::min(end, cells_.size());
  if (from >= end) return;
  n = std::min(n, end - from);
  note_written(end);
  if (!zero_width_.empty()) {
    // Here the entries of the deleted cells go, and the rest up to `end` move left: deleting 2
    // cells at 2 with `end` 8 brings columns 4 to 7 to 2 to 5 and fills 6 and 7.
    std::erase_if(zero_width_,
                  [&](const ZeroWidth& z) { return z.column >= from && z.column < from + n; });
    shift_zero_width(from + n, end, -static_cast<long>(n));
  }
  auto first = cells_.begin() + static_cast<long>(from);
  auto last = cells_.begin() + static_cast<long>(end);
  std::move(first + static_cast<long>(n), last, first);
  std::fill(last - static_cast<long>(n), last, fill);
}

namespace {

constexpr std::size_t kWideBlockCells = 16;
// Four cells are 80 bytes, ten words.
constexpr std::size_t kBlockCells = 4;
constexpr std::size_t kBlockWords = kBlockCells * sizeof(Cell) / 8;
static_assert(kBlockCells * sizeof(Cell) % 8 == 0);

struct BlankBlock {
  uint64_t words[kBlockWords];
  BlankBlock() {
    const std::array<Cell, kBlockCells> blanks{};
    std::memcpy(words, blanks.data(), sizeof words);
  }
  bool matches(const Cell* cells) const {
    const auto* p = reinterpret_cast<const char*>(cells);
    uint64_t differ = 0;
    for (std::size_t k = 0; k < kBlockWords; ++k) {
      uint64_t w;
      // Copying each word out avoids reading cells through a pointer of another type or at an
      // address not aligned for 8 bytes.
      std::memcpy(&w, p + 8 * k, 8);
      differ |= w ^ words[k];
    }
    return differ == 0;
  }
};

}  // namespace

// Blank means equal byte for byte to a default cell, so a space with any flag set counts as used.
// With blank_from_ at 40 and text in cells 0 to 4, n steps 40, 24, 8 by sixteens, the block of
// four at 4 fails, and single steps end at 5.
std::size_t Row::used_length() const {
  // Trailing blanks are skipped sixteen cells at a time (one wide memcmp),
  // then four at a time compared as words, then one by one.
  static const std::array<Cell, kWideBlockCells> blank_cells{};
  static const BlankBlock blank_block;
  std::size_t n = blank_from_;
  // Most rows end in what was last written: no search.
  if (n == 0 || std::memcmp(&cells_[n - 1], blank_block.words, sizeof(Cell)) != 0) return n;
  while (n >= kWideBlockCells &&
         std::memcmp(&cells_[n - kWideBlockCells], blank_cells.data(), sizeof blank_cells) == 0) {
    n -= kWideBlockCells;
  }
  while (n >= kBlockCells && blank_block.matches(&cells_[n - kBlockCells])) n -= kBlockCells;
  while (n > 0 && std::memcmp(&cells_[n - 1], blank_block.words, sizeof(Cell)) == 0) --n;
  return n;
}

}  // namespace marlinth::vt::engine
