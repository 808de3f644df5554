// Text of grid rows and the scrollback's text cache.

#include "vt/text.hpp"

#include <algorithm>

#include "base/trim.hpp"
#include "base/utf8.hpp"
#include "core/screen.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::vt {

namespace {

// Lines per allocation of the cache: large enough that allocating is rare in
// a rebuild, small enough that lines kept alive past their time by a block's
// remaining ones cost little.
constexpr uint64_t kLinesPerBlock = 256;

constexpr uint16_t saturate16(std::size_t v) {
  return static_cast<uint16_t>(std::min<std::size_t>(v, 65535));
}

bool is_spacer(const engine::Cell& cell) {
  const auto w = cell.width();
  return w == engine::CellWidth::Spacer || w == engine::CellWidth::LeadingSpacer;
}

// A cell whose text is its one ASCII byte.
bool is_plain_ascii(const engine::Cell& cell) {
  // One compare for 1-127 and one for the flags: this runs for every cell.
  constexpr uint16_t kNotPlain = engine::cell_flag::kHasZeroWidth | engine::cell_flag::kWidthMask;
  return cell.ch - 1 < 0x7F && (cell.flags & kNotPlain) == 0;
}

// A cell that shows nothing and carries nothing a reader could want.
bool is_blank(const engine::Cell& cell, bool tab_is_blank) {
  const bool blank_char = cell.ch == U' ' || cell.ch == 0 || (tab_is_blank && cell.ch == U'\t');
  return blank_char && !cell.has_zero_width() && cell.link == 0 &&
         cell.underline.kind() == engine::ColorKind::None;
}

std::size_t used_cells(const engine::Row& row, std::size_t cols, bool tab_is_blank) {
  // Cells past the row's used length are default blanks: the row finds that
  // length faster than a walk over them.
  std::size_t end = std::min({cols, row.size(), row.used_length()});
  while (end > 0 && is_blank(row[end - 1], tab_is_blank)) --end;
  return end;
}

// Appends the characters of one cell and returns how many: none for the
// right half of a wide character, a space for NUL and image placeholders.
std::size_t append_cell(const engine::Row& row, std::size_t col, std::string& out) {
  const engine::Cell& cell = row[col];
  if (is_spacer(cell)) return 0;
  if (cell.ch == 0 || cell.ch == core::kPlaceholderChar) {
    out.push_back(' ');
    return 1;
  }
  // Most cells hold ASCII: a byte of its own, without the encoder's call.
  if (cell.ch < 0x80) {
    out.push_back(static_cast<char>(cell.ch));
  } else {
    base::append_utf8(out, cell.ch);
  }
  if (!cell.has_zero_width()) return 1;
  const std::u32string_view zero_width = row.zero_width(col);
  for (const char32_t z : zero_width) base::append_utf8(out, z);
  return 1 + zero_width.size();
}

// Rows of the normal grid are the cache's lines; screen row r of `grid` is
// grid line r.
std::size_t grid_cols(const engine::Terminal& terminal) {
  return static_cast<std::size_t>(terminal.normal_grid().cols().value);
}

}  // namespace

LineText LineText::from_row(const engine::Row& row, std::size_t cols) {
  LineText line;
  cols = std::min(cols, row.size());
  if (cols == 0) return line;
  line.wrapped = row.wrapped();
  const std::size_t end = line.wrapped ? cols : used_cells(row, cols, true);
  // A run of plain ASCII cells from the start keeps every character at its
  // own column, so it needs no column entries. Most rows are nothing else:
  // the string is sized for the row once and the run written straight into
  // it, with no per-byte check of its room.
  const engine::Cell* cells = row.cells().data();
  line.text.resize(end);
  char* ascii = line.text.data();
  std::size_t col = 0;
  for (; col < end && is_plain_ascii(cells[col]); ++col)
    ascii[col] = static_cast<char>(cells[col].ch);
  line.text.resize(col);
  std::size_t count = col;  // characters so far
  for (; col < end; ++col) {
    // Every character the cell adds sits in its column.
    const std::size_t added = append_cell(row, col, line.text);
    for (std::size_t k = 0; k < added; ++k, ++count) {
      if (line.columns.empty() && count == col) continue;
      if (line.columns.empty()) {
        for (std::size_t i = 0; i < count; ++i) line.columns.push_back(saturate16(i));
      }
      line.columns.push_back(saturate16(col));
    }
  }
  return line;
}

uint16_t LineText::column_of(std::size_t index) const {
  return index < columns.size() ? columns[index] : saturate16(index);
}

void TextCache::refresh(const engine::Terminal& terminal) {
  if (terminal.alternate_screen()) return;
  const engine::Grid& grid = terminal.normal_grid();
  const uint64_t top = grid.top_line().value;
  const uint64_t oldest = top - std::min<uint64_t>(top, grid.history());
  if (dirty_ || first_line_ + lines_.size() > top) {
    lines_.clear();
    first_line_ = oldest;
    dirty_ = false;
  }
  while (!lines_.empty() && first_line_ < oldest) {
    lines_.pop_front();
    ++first_line_;
  }
  if (lines_.empty()) first_line_ = oldest;
  engine::Row row;
  const std::size_t cols = grid_cols(terminal);
  // New lines are allocated in blocks, each line sharing its block's
  // ownership: a full rebuild of a long scrollback then costs an allocation
  // (and later a free) per block instead of per line. A block lives until its
  // last line left the cache and every snapshot holding one of its lines.
  std::shared_ptr<std::vector<LineText>> block;
  std::size_t used = 0;
  for (uint64_t line = first_line_ + lines_.size(); line < top; ++line) {
    if (!block || used == block->size()) {
      block = std::make_shared<std::vector<LineText>>(
          static_cast<std::size_t>(std::min<uint64_t>(kLinesPerBlock, top - line)));
      used = 0;
    }
    grid.read_line(engine::ScreenLine{-static_cast<int64_t>(top - line)}, row);
    LineText& text = (*block)[used++];
    text = LineText::from_row(row, cols);
    lines_.emplace_back(block, &text);
  }
}

TextLines TextCache::snapshot(const engine::Terminal& terminal) const {
  TextLines out;
  const engine::Grid& grid = terminal.grid();
  const bool alternate = terminal.alternate_screen();
  out.first_line = alternate ? grid.top_line().value : first_line_;
  const int rows = grid.rows().value;
  out.lines.reserve((alternate ? 0 : lines_.size()) + static_cast<std::size_t>(rows));
  if (!alternate) out.lines.assign(lines_.begin(), lines_.end());
  const auto cols = static_cast<std::size_t>(grid.cols().value);
  for (int r = 0; r < rows; ++r) {
    out.lines.push_back(std::make_shared<const LineText>(LineText::from_row(grid.row(r), cols)));
  }
  return out;
}

TextLines TextCache::snapshot(const engine::Terminal& terminal, uint64_t first, uint64_t end,
                              std::size_t above) const {
  const engine::Grid& grid = terminal.grid();
  const uint64_t top = grid.top_line().value;
  const uint64_t oldest = terminal.alternate_screen() ? top : first_line_;
  const uint64_t bottom = top + static_cast<uint64_t>(grid.rows().value);
  const auto cols = static_cast<std::size_t>(grid.cols().value);
  first = std::clamp(first, oldest, bottom);
  end = std::clamp(end, first, bottom);
  // As LineText::from_row would say, without making the text.
  const auto wrapped = [&](uint64_t line) {
    if (line < top) return lines_[line - first_line_]->wrapped;
    const engine::Row& row = grid.row(static_cast<int>(line - top));
    return std::min(cols, row.size()) > 0 && row.wrapped();
  };
  uint64_t start = first;
  if (above > 0) {
    start = oldest;
    std::size_t found = 0;
    for (uint64_t line = first; line > oldest;) {
      --line;
      if ((line == oldest || !wrapped(line - 1)) && ++found == above) {
        start = line;
        break;
      }
    }
  }
  TextLines out;
  out.first_line = start;
  out.lines.reserve(static_cast<std::size_t>(end - start));
  for (uint64_t line = start; line < end; ++line) {
    if (line < top) {
      out.lines.push_back(lines_[line - first_line_]);
    } else {
      const engine::Row& row = grid.row(static_cast<int>(line - top));
      out.lines.push_back(std::make_shared<const LineText>(LineText::from_row(row, cols)));
    }
  }
  return out;
}

void line_text(const engine::Grid& grid, engine::ScreenLine line, engine::Row& row,
               std::string& out) {
  if (!grid.read_line(line, row)) return;
  const std::size_t start = out.size();
  const std::size_t end = used_cells(row, row.size(), false);
  for (std::size_t col = 0; col < end; ++col) append_cell(row, col, out);
  const std::string_view appended = std::string_view(out).substr(start);
  const std::string_view trimmed = base::trim_white_space(appended);
  // Only the end is trimmed: leading blanks belong to the line.
  const std::size_t keep =
      static_cast<std::size_t>(trimmed.data() - appended.data()) + trimmed.size();
  out.resize(start + (trimmed.empty() ? 0 : keep));
}

TextLines VtTerminal::text_lines() {
  text_cache_.refresh(*engine_);
  return text_cache_.snapshot(*engine_);
}

TextLines VtTerminal::text_lines(uint64_t first, uint64_t end, std::size_t above) {
  text_cache_.refresh(*engine_);
  return text_cache_.snapshot(*engine_, first, end, above);
}

}  // namespace marlinth::vt
