/*
 * Works out which buffer lines a view shows when folded ranges are skipped. Both scroll functions
 * find a candidate top with move_up and pass it to visible_lines, which has the final say: it
 * returns a top only if the view fills its rows with buffer left below, and otherwise gives the
 * pinned view. Nothing is stored between calls. Line numbers are unsigned, so subtractions are
 * guarded against wrapping below zero.
 */
#include "session/fold_view.hpp"

#include <algorithm>
#include <limits>

namespace marlinth::session {

namespace {

using Folds = std::span<const core::LineRange>;

constexpr uint64_t kMaxCount = std::numeric_limits<uint32_t>::max();

uint64_t saturating_sub(uint64_t a, uint64_t b) {
  return a > b ? a - b : 0;
}

uint32_t cut32(uint64_t value) {
  return static_cast<uint32_t>(std::min(value, kMaxCount));
}

// The fold holding `line`, found by its start.
const core::LineRange* fold_at(Folds folds, uint64_t line) {
  auto after = std::ranges::upper_bound(folds, line, {}, &core::LineRange::start);
  if (after == folds.begin()) return nullptr;
  const core::LineRange& fold = *std::prev(after);
  return line < fold.end ? &fold : nullptr;
}

// Lines of [a, b) inside folds.
uint64_t hidden(Folds folds, uint64_t a, uint64_t b) {
  uint64_t sum = 0;
  for (const auto& fold : folds)
    sum += saturating_sub(std::min(b, fold.end), std::max(a, fold.start));
  return sum;
}

uint64_t visible_count(Folds folds, uint64_t first, uint64_t last) {
  if (last < first) return 0;
  return saturating_sub(last + 1 - first, hidden(folds, first, last + 1));
}

// Moves `line` up by `distance` visible lines, not above `first`. A fold
// whose header lies above `first` cannot be crossed: the line then moves
// below the fold (and any fold right after it) and the walk ends. The walk
// only goes up, so the folds starting above it are counted down one by one
// rather than searched for at every fold it crosses.
uint64_t move_up(Folds folds, uint64_t line, uint64_t distance, uint64_t first) {
  if (line == 0) return line;
  // Folds starting at or above `line - 1`.
  auto count = static_cast<size_t>(
      std::ranges::upper_bound(folds, line - 1, {}, &core::LineRange::start) - folds.begin());
  while (distance > 0 && line > first) {
    while (count > 0 && folds[count - 1].start > line - 1) --count;
    const core::LineRange* before = count > 0 ? &folds[count - 1] : nullptr;
    if (before && line - 1 < before->end) {
      if (before->start > 0 && before->start - 1 >= first) {
        // Crossing a fold to its header costs one step, however many lines it hides.
        line = before->start - 1;
        --distance;
        continue;
      }
      line = before->end;
      while (const core::LineRange* next = fold_at(folds, line)) line = next->end;
      break;
    }
    const uint64_t floor = std::max(first, before ? before->end : first);
    const uint64_t steps = std::min(distance, line - floor);
    line -= steps;
    distance -= steps;
  }
  return line;
}

FoldedView pinned(Folds folds, uint64_t count, uint64_t first, uint64_t last, uint32_t scrollable) {
  FoldedView view;
  view.scrollable = scrollable;
  uint64_t line = last;
  while (view.lines.size() < count) {
    if (const core::LineRange* fold = fold_at(folds, line)) {
      if (fold->start <= first) break;
      line = fold->start - 1;
      continue;
    }
    view.lines.push_back(line);
    if (line <= first) break;
    --line;
  }
  std::ranges::reverse(view.lines);
  // When the buffer has too few visible lines, the rows left over get the line numbers after last.
  for (uint64_t past = last + 1; view.lines.size() < count; ++past) view.lines.push_back(past);
  return view;
}

}  // namespace

FoldedView visible_lines(Folds folds, bool from_top, uint64_t top, uint16_t rows, uint64_t first,
                         uint64_t last) {
  const uint64_t count = std::max<uint16_t>(rows, 1);
  const uint32_t scrollable =
      last < first ? 0 : cut32(saturating_sub(visible_count(folds, first, last), count));
  if (from_top) {
    uint64_t line = std::max(top, first);
    // A top inside a fold moves to the fold's header, or to first if the header is above it.
    if (const core::LineRange* fold = fold_at(folds, line))
      line = std::max(fold->start > 0 ? fold->start - 1 : fold->start, first);
    if (line <= last) {
      FoldedView view;
      view.scrollable = scrollable;
      while (view.lines.size() < count && line <= last) {
        if (const core::LineRange* fold = fold_at(folds, line)) {
          line = fold->end;
          continue;
        }
        view.lines.push_back(line++);
      }
      if (view.lines.size() == count && line <= last) {
        view.top = view.lines.front();
        view.below = cut32(visible_count(folds, line, last));
        return view;
      }
    }
  }
  return pinned(folds, count, first, last, scrollable);
}

std::optional<uint64_t> scroll_folded_up(Folds folds, uint64_t top, uint16_t distance,
                                         uint16_t rows, uint64_t first, uint64_t last) {
  // The clamp brings an outdated top back into the buffer before moving.
  const uint64_t line = move_up(folds, std::clamp(top, first, last), distance, first);
  return visible_lines(folds, true, line, rows, first, last).top;
}

std::optional<uint64_t> scroll_folded_down(Folds folds, uint64_t offset, uint16_t rows,
                                           uint64_t first, uint64_t last) {
  if (offset == 0) return std::nullopt;
  const uint64_t count = std::max<uint16_t>(rows, 1);
  // The first move finds the view's bottom line and the second its top. Without folds, last 99,
  // offset 10 and 24 rows give 89, then 66.
  uint64_t line = move_up(folds, last, offset, first);
  line = move_up(folds, line, count - 1, first);
  return visible_lines(folds, true, line, rows, first, last).top;
}

}  // namespace marlinth::session
