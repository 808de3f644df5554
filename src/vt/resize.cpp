// Resizing with anchors carried through the reflow, and the session's clear.

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "vt/engine/packed_row_reader.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::vt {

namespace {

// The kept rows of the normal grid grouped into logical lines (rows joined
// by auto-wrap), the unit a reflow keeps together. Anchors are positions in
// the session's text, which is the normal grid's even while a full-screen
// program shows the alternate one: there, numbers mean something else.
struct LineTable {
  uint64_t oldest = 0;  // absolute line of the first kept row
  std::size_t cols = 1;
  std::vector<std::size_t> logical;  // per kept row: its logical line
  std::vector<std::size_t> starts;   // per logical line: its first row
  std::size_t cursor_row = 0;

  std::size_t last_row_of(std::size_t logical_line) const {
    return logical_line + 1 < starts.size() ? starts[logical_line + 1] - 1 : logical.size() - 1;
  }
};

LineTable line_table(const engine::Terminal& terminal) {
  LineTable t;
  const engine::Grid& grid = terminal.normal_grid();
  const std::size_t history = grid.history();
  const std::size_t kept = history + static_cast<std::size_t>(grid.rows().value);
  const uint64_t top = grid.top_line().value;
  t.oldest = top - std::min<uint64_t>(top, history);
  t.cols = static_cast<std::size_t>(grid.cols().value);
  t.logical.reserve(kept);
  bool continues = false;
  for (std::size_t i = 0; i < kept; ++i) {
    if (!continues) t.starts.push_back(i);
    t.logical.push_back(t.starts.size() - 1);
    const engine::ScreenLine line{static_cast<int64_t>(i) - static_cast<int64_t>(history)};
    // Only the wrap flag is wanted: scrollback lines are not unpacked for it.
    const std::optional<engine::Grid::StoredLine> stored = grid.stored_line(line);
    continues = stored && (stored->row != nullptr ? stored->row->wrapped()
                                                  : engine::packed_row_wrapped(stored->packed));
  }
  t.cursor_row =
      std::min(kept - 1,
               history + static_cast<std::size_t>(std::max(terminal.normal_cursor().row.value, 0)));
  return t;
}

// An anchor as a distance in logical lines from the cursor's and a character
// offset into its logical line.
struct MappedAnchor {
  bool mapped = false;
  int64_t logical_delta = 0;
  uint64_t offset = 0;
};

}  // namespace

void VtTerminal::resize(base::TermSize size, std::span<Anchor> anchors) {
  std::vector<MappedAnchor> mapped(anchors.size());
  if (!anchors.empty()) {
    const LineTable before = line_table(*engine_);
    for (std::size_t i = 0; i < anchors.size(); ++i) {
      const Anchor& a = anchors[i];
      const uint64_t line = a.line.value;
      if (line < before.oldest || line - before.oldest >= before.logical.size()) continue;
      const auto row = static_cast<std::size_t>(line - before.oldest);
      const std::size_t logical = before.logical[row];
      mapped[i] = {
          true,
          static_cast<int64_t>(logical) - static_cast<int64_t>(before.logical[before.cursor_row]),
          before.cols * (row - before.starts[logical]) + static_cast<uint64_t>(a.column.value)};
    }
  }
  size_ = size;
  engine_->resize(engine::RowCount{std::max<int>(size.rows, 1)},
                  engine::ColumnCount{std::max<int>(size.cols, 1)});
  // The engine reflowed the lines: their text is rebuilt when next asked for.
  text_cache_.mark_dirty();
  if (anchors.empty()) return;
  const LineTable after = line_table(*engine_);
  for (std::size_t i = 0; i < anchors.size(); ++i) {
    if (!mapped[i].mapped) continue;
    const int64_t target =
        static_cast<int64_t>(after.logical[after.cursor_row]) + mapped[i].logical_delta;
    if (target < 0 || static_cast<std::size_t>(target) >= after.starts.size()) continue;
    const auto logical = static_cast<std::size_t>(target);
    const std::size_t first = after.starts[logical];
    const std::size_t last = after.last_row_of(logical);
    const std::size_t row = first + static_cast<std::size_t>(mapped[i].offset / after.cols);
    if (row <= last) {
      anchors[i] = {engine::AbsoluteLine{after.oldest + row},
                    engine::ColumnIndex{static_cast<int>(mapped[i].offset % after.cols)}};
    } else {
      anchors[i] = {engine::AbsoluteLine{after.oldest + last},
                    engine::ColumnIndex{static_cast<int>(after.cols - 1)}};
    }
  }
}

void VtTerminal::clear(std::optional<uint64_t> line, FeedOutput& out) {
  if (engine_->alternate_screen()) return;
  const uint64_t top = engine_->top_line().value;
  const uint64_t cursor = cursor_line();
  const uint64_t cut = line && *line >= top && *line < cursor ? *line : cursor;
  const auto cursor_pos = engine_->cursor();
  if (cut > top) {
    // Scroll the region up by the difference (its lines enter the
    // scrollback) with index at its bottom, then put the cursor that much
    // higher; absolute positions are written relative to the origin mode.
    const auto region = engine_->scroll_region();
    const int height = (region.bottom - region.top).value;
    const int diff = static_cast<int>(cut - top);  // at most the cursor's row
    const int shift = std::min(diff, height);
    const bool origin = engine_->modes() & engine::mode::kOrigin;
    const int base = origin ? region.top.value : 0;
    const int col = cursor_pos.col.value - (origin ? region.left.value : 0) + 1;
    std::string bytes = fmt::format("\x1b[{};{}H", region.bottom.value - base, col);
    for (int i = 0; i < shift; ++i)
      bytes +=
          "\x1b"
          "D";
    bytes += fmt::format("\x1b[{};{}H", std::max(cursor_pos.row.value - diff - base + 1, 1), col);
    engine_->feed(bytes);
  }
  engine_->feed(std::string_view("\x1b[3J"));
  answer_clear(ClearKind::Scrollback, out);
  drain_events(out);
}

}  // namespace marlinth::vt
