// Collecting a selection's rows from the live grid or a snapshot.

#include "vt/copy.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>

#include "vt/engine/packed_row_reader.hpp"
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

// The selected cells of each kept line of the live grid, `s` ordered.
std::vector<SelectionRow> selected_rows(const engine::Terminal& engine, const Selection& s) {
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
    for (std::size_t col = range.first; col <= last && col < row.size(); ++col)
      out.cells.push_back(cell_from_engine(row, col, engine));
    rows.push_back(std::move(out));
  }
  return rows;
}

// Appends a cell's copied text: nothing for a spacer.
void append_text_of(char32_t ch, engine::CellWidth width, std::u32string_view zero_width,
                    std::string& out) {
  if (width == engine::CellWidth::Spacer || width == engine::CellWidth::LeadingSpacer) return;
  append_copied_text(ch, zero_width, out);
}

// Appends the text of cells [from, end) of a screen row.
void append_row_cells(const engine::Row& row, std::size_t from, std::size_t end, std::string& out) {
  for (std::size_t col = from; col < end; ++col) {
    const engine::Cell& cell = row[col];
    append_text_of(cell.ch, cell.width(),
                   cell.has_zero_width() ? row.zero_width(col) : std::u32string_view{}, out);
  }
}

// The same of a scrollback line read where it lies, packed: past its stored
// cells every cell is a default blank.
void append_packed_cells(engine::PackedRowReader& reader, std::size_t from, std::size_t end,
                         std::string& out) {
  while (!reader.done() && reader.column() < end) {
    const std::size_t column = reader.column();
    if (const std::string_view ascii = reader.take_ascii(); !ascii.empty()) {
      const std::size_t first = std::max(from, column);
      const std::size_t last = std::min(end, column + ascii.size());
      if (first < last) out.append(ascii.substr(first - column, last - first));
      continue;
    }
    const engine::PackedCell cell = reader.take_cell();
    if (column >= from) append_text_of(cell.ch, cell.width, cell.zero_width, out);
  }
  for (std::size_t col = std::max(from, reader.stored()); col < end; ++col) out.push_back(' ');
}

}  // namespace

CopyResult VtTerminal::copy_text(const Selection& selection) const {
  const Selection s = ordered(selection);
  return render_selection(selected_rows(*engine_, s), s.rectangular, palette());
}

// What `copy_text` gives as text, read from the rows where they lie: no row
// is copied and no cell converted, since a command's text is taken this way
// for every block.
std::string VtTerminal::copy_plain_text(const Selection& selection) const {
  const Selection s = ordered(selection);
  const engine::Grid& grid = engine_->grid();
  const uint64_t top = grid.top_line().value;
  const uint64_t oldest = top - std::min<uint64_t>(top, grid.history());
  const uint64_t bottom = top + static_cast<uint64_t>(grid.rows().value);  // first line below
  const auto cols = static_cast<std::size_t>(grid.cols().value);
  std::string text;
  // The row before the current one, finished once it is known not to be the last.
  std::optional<std::size_t> open_row;
  bool open_wrapped = false;
  const auto finish_open_row = [&](bool last) {
    const RowLayout layout = row_layout(open_wrapped, last, s.rectangular);
    if (layout.trim) trim_trailing_white_space(text, *open_row);
    if (layout.line_break) text += '\n';
  };
  for (uint64_t line = std::max(s.start.line.value, oldest);
       line <= s.end.line.value && line < bottom; ++line) {
    const auto stored = grid.stored_line(
        engine::ScreenLine{static_cast<int64_t>(line) - static_cast<int64_t>(top)});
    if (!stored) continue;
    if (open_row) finish_open_row(false);
    open_row = text.size();
    const ColumnRange range = columns_on(s, line);
    const std::size_t last = std::min(range.last, cols - 1);
    // A row that will be trimmed ends in default blanks past its used
    // length, and those would be trimmed away.
    if (stored->row != nullptr) {
      const engine::Row& row = *stored->row;
      open_wrapped = row.wrapped();
      std::size_t end = last < row.size() ? last + 1 : row.size();
      if (s.rectangular || !open_wrapped) end = std::min(end, row.used_length());
      append_row_cells(row, range.first, end, text);
    } else {
      engine::PackedRowReader reader(stored->packed, cols);
      open_wrapped = reader.wrapped();
      std::size_t end = last < cols ? last + 1 : cols;
      if (s.rectangular || !open_wrapped) end = std::min(end, reader.stored());
      append_packed_cells(reader, range.first, end, text);
    }
  }
  if (open_row) finish_open_row(true);
  return text;
}

}  // namespace marlinth::vt
