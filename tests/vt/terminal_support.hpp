#pragma once
// The terminal most tests start from: a size, no pixels, default options;
// and places in its text, spelled short for tables.

#include <cstdint>
#include <utility>

#include "vt/vt_terminal.hpp"

namespace marlinth::vt::testing {

inline VtTerminal make_terminal(uint16_t rows, uint16_t cols, TerminalOptions options = {}) {
  return VtTerminal({rows, cols, 0, 0}, std::move(options));
}

inline Point at(uint64_t line, int column) {
  return Point{engine::AbsoluteLine{line}, engine::ColumnIndex{column}};
}

}  // namespace marlinth::vt::testing
