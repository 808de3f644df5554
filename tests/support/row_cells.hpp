#pragma once
// Cells written straight into an engine row, as the engine itself leaves
// them, for tests that build rows by hand.

#include <cstddef>
#include <string_view>

#include "vt/engine/row.hpp"

namespace marlinth::test_support {

// One character per cell from `from` on, cut at the row's end.
inline void write_text(vt::engine::Row& row, std::size_t from, std::u32string_view text) {
  for (std::size_t i = 0; i < text.size() && from + i < row.size(); ++i) row[from + i].ch = text[i];
}

// A wide character at `col` and its right half, a blank as the engine
// leaves it (a half keeps no character of its own).
inline void write_wide(vt::engine::Row& row, std::size_t col, char32_t ch) {
  row[col].ch = ch;
  row[col].set_width(vt::engine::CellWidth::Wide);
  row[col + 1].ch = U' ';
  row[col + 1].set_width(vt::engine::CellWidth::Spacer);
}

// The blank left at a row's end when a wide character went on to the next.
inline void write_leading_spacer(vt::engine::Row& row, std::size_t col) {
  row[col].ch = U' ';
  row[col].set_width(vt::engine::CellWidth::LeadingSpacer);
}

}  // namespace marlinth::test_support
