// Collecting a selection's rows from the live grid or a snapshot.

#include "vt/copy.hpp"

#include <algorithm>
#include <limits>

#include "vt/snapshot.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::vt {

Selection ordered(const Selection& selection) {
  Selection s = selection;
  if (s.end < s.start) std::swap(s.start, s.end);
  return s;
}

ColumnRange columns_on(const Selection& s, uint64_t line) {
  if (s.rectangular) {
    return {static_cast<std::size_t>(std::min(s.start.column, s.end.column).value),
            static_cast<std::size_t>(std::max(s.start.column, s.end.column).value)};
  }
  return {line == s.start.line.value ? static_cast<std::size_t>(s.start.column.value) : 0,
          line == s.end.line.value ? static_cast<std::size_t>(s.end.column.value)
                                   : std::numeric_limits<std::size_t>::max()};
}

CopyResult copy_html(const core::Screen& screen, const Selection& selection,
                     const core::Palette& palette) {
  const Selection s = ordered(selection);
  std::vector<SelectionRow> rows;
  // Only the snapshot's own lines can add rows, however far the points lie.
  const uint64_t first = std::max(s.start.line.value, screen.top_line);
  for (uint64_t line = first; line <= s.end.line.value; ++line) {
    const uint64_t index = line - screen.top_line;
    if (index >= screen.rows.size()) break;
    const core::Row& row = screen.rows[index];
    SelectionRow out{{}, row.wrapped};
    const ColumnRange range = columns_on(s, line);
    if (!row.cells.empty() && range.first < row.cells.size()) {
      const std::size_t last = std::min(range.last, row.cells.size() - 1);
      if (range.first <= last) {
        out.cells.assign(row.cells.begin() + static_cast<std::ptrdiff_t>(range.first),
                         row.cells.begin() + static_cast<std::ptrdiff_t>(last) + 1);
      }
    }
    rows.push_back(std::move(out));
  }
  return render_selection(rows, s.rectangular, palette);
}

namespace {

// How much of each cell a selection's rows carry: all of it, or only what
// its text needs (no colours, attributes or link to look up).
enum class CellDetail : uint8_t { Full, Text };

core::Cell text_cell(const engine::Row& row, std::size_t col) {
  const engine::Cell& e = row[col];
  core::Cell c;
  c.ch = e.ch;
  c.width = static_cast<core::CellWidth>(e.width());
  if (e.has_zero_width()) {
    const std::u32string_view zero_width = row.zero_width(col);
    if (!zero_width.empty()) {
      core::CellExtra extra;
      extra.zero_width.assign(zero_width.begin(), zero_width.end());
      c.extra = std::move(extra);
    }
  }
  return c;
}

// The selected cells of each kept line of the live grid, `s` ordered.
std::vector<SelectionRow> selected_rows(const engine::Terminal& engine, const Selection& s,
                                        CellDetail detail) {
  const uint64_t top = engine.top_line().value;
  const uint64_t oldest = top - std::min<uint64_t>(top, engine.history());
  const uint64_t bottom = top + static_cast<uint64_t>(engine.rows().value);  // first line below
  const auto cols = static_cast<std::size_t>(engine.cols().value);
  std::vector<SelectionRow> rows;
  engine::Row row;
  for (uint64_t line = std::max(s.start.line.value, oldest);
       line <= s.end.line.value && line < bottom; ++line) {
    if (!engine.read_line(
            engine::ScreenLine{static_cast<int64_t>(line) - static_cast<int64_t>(top)}, row))
      continue;
    SelectionRow out{{}, row.wrapped()};
    const ColumnRange range = columns_on(s, line);
    const std::size_t last = std::min(range.last, cols - 1);
    for (std::size_t col = range.first; col <= last && col < row.size(); ++col) {
      out.cells.push_back(detail == CellDetail::Full ? cell_from_engine(row, col, engine)
                                                     : text_cell(row, col));
    }
    rows.push_back(std::move(out));
  }
  return rows;
}

}  // namespace

CopyResult VtTerminal::copy_text(const Selection& selection) const {
  const Selection s = ordered(selection);
  return render_selection(selected_rows(*engine_, s, CellDetail::Full), s.rectangular, palette());
}

std::string VtTerminal::copy_plain_text(const Selection& selection) const {
  const Selection s = ordered(selection);
  return render_selection_text(selected_rows(*engine_, s, CellDetail::Text), s.rectangular);
}

}  // namespace marlinth::vt
