#pragma once
// The size of a terminal: rows and columns in cells, and one cell's width and
// height in pixels. Carried by the coordinator and session protocols (as four
// u16 varints in this order) and kept by screens and their updates.
//
// The wire allows 65535 rows and columns, but the engine keeps every cell of
// the screen (twice, with the alternate screen) and of each scrollback row, so
// a size reaching it is first cut to kMaxTermRows by kMaxTermCols: more than
// an 8K display shows at a small font (about 1,300 columns), and small enough
// that one request cannot make a session host take gigabytes.

#include <algorithm>
#include <cstdint>

namespace marlinth::base {

inline constexpr uint16_t kMaxTermRows = 1000;
inline constexpr uint16_t kMaxTermCols = 2000;

struct TermSize {
  uint16_t rows = 0;
  uint16_t cols = 0;
  uint16_t cell_width = 0;
  uint16_t cell_height = 0;

  friend bool operator==(const TermSize&, const TermSize&) = default;
};

// `size` with rows and columns cut to the bound; the cell size is kept.
constexpr TermSize bounded(TermSize size) {
  size.rows = std::min(size.rows, kMaxTermRows);
  size.cols = std::min(size.cols, kMaxTermCols);
  return size;
}

}  // namespace marlinth::base
