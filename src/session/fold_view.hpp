#pragma once
// A view of the buffer with folded command output skipped: which buffer
// lines fill a view's rows, how far it can scroll, and where its top lands
// after scrolling by visible lines. Pure functions over the folded ranges.
//
// Lines are absolute buffer lines. A fold [start, end) hides its lines; the
// line above it (its header) stays visible. `first` is the oldest line the
// terminal keeps and `last` the bottom row of its screen: lines above `first`
// never show, lines below `last` show as empty rows. A view of 0 rows counts
// as 1. A view is pinned to the bottom (no top) or starts at a top line.
// Folds must be sorted by start and must not overlap, as the session's fold
// state gives them.
//
// The cost grows with the rows and the folds, never with the distance
// scrolled: runs of visible lines are crossed in one jump.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/screen.hpp"

namespace marlinth::session {

struct FoldedView {
  std::optional<uint64_t> top;  // none: pinned to the bottom
  std::vector<uint64_t> lines;  // one per row, top to bottom
  uint32_t scrollable = 0;      // visible lines that do not fit, cut to 32 bits
  uint32_t below = 0;           // visible lines below the view, cut to 32 bits
  friend bool operator==(const FoldedView&, const FoldedView&) = default;
};

// The view from `top` when `from_top`, else pinned to the bottom; a view from
// the top that would reach the end of the buffer is the pinned one.
FoldedView visible_lines(std::span<const core::LineRange> folds, bool from_top, uint64_t top,
                         uint16_t rows, uint64_t first, uint64_t last);

// The top after moving `top` up by `distance` visible lines. `first` must
// not exceed `last`.
std::optional<uint64_t> scroll_folded_up(std::span<const core::LineRange> folds, uint64_t top,
                                         uint16_t distance, uint16_t rows, uint64_t first,
                                         uint64_t last);

// The top of the view `offset` visible lines up from the bottom; none for 0
// or when that view reaches the bottom anyway.
std::optional<uint64_t> scroll_folded_down(std::span<const core::LineRange> folds, uint64_t offset,
                                           uint16_t rows, uint64_t first, uint64_t last);

}  // namespace marlinth::session
