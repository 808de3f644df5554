#pragma once
// The size of a terminal: rows and columns in cells, and one cell's width and
// height in pixels. Carried by the coordinator and session protocols (as four
// u16 varints in this order) and kept by screens and their updates.

#include <cstdint>

namespace marlinth::base {

struct TermSize {
  uint16_t rows = 0;
  uint16_t cols = 0;
  uint16_t cell_width = 0;
  uint16_t cell_height = 0;

  friend bool operator==(const TermSize&, const TermSize&) = default;
};

}  // namespace marlinth::base
