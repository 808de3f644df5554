// Text of grid rows and the scrollback's text cache.

#include "vt/text.hpp"

#include <algorithm>
#include <iterator>
#include <memory_resource>
#include <utility>

#include "base/trim.hpp"
#include "base/utf8.hpp"
#include "core/screen.hpp"
#include "vt/engine/packed_row_reader.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::vt {

namespace {

// Lines per block of the cache. A block is one allocation for its lines and
// an arena for their texts, so that a rebuild of a long scrollback allocates
// and frees per block instead of per line, while lines kept alive past their
// time by a block's remaining ones cost little.
constexpr std::size_t kLinesPerBlock = 16;

// The cache's lines share their block's ownership (aliasing shared_ptrs): it
// lives until its last line left the cache and every snapshot holding one.
class LineBlock {
 public:
  // Room for `size` lines whose texts take about `text_bytes`; texts that
  // take more get it from the arena as they need it.
  LineBlock(std::size_t size, std::size_t text_bytes)
      : room_bytes_(size * sizeof(LineText) + text_bytes),
        room_(std::make_unique_for_overwrite<std::byte[]>(room_bytes_)),
        arena_(room_.get(), room_bytes_),
        lines_(&arena_) {
    lines_.reserve(size);
  }
  // The next line, empty, its text kept in the arena.
  LineText& add() { return lines_.emplace_back(&arena_); }
  bool full() const { return lines_.size() == lines_.capacity(); }

 private:
  std::size_t room_bytes_;
  // The lines and their texts, in the order they are destroyed: last first.
  std::unique_ptr<std::byte[]> room_;
  std::pmr::monotonic_buffer_resource arena_;
  // Never grows past its first room: lines are pointed at where they lie.
  std::pmr::vector<LineText> lines_;
};

constexpr uint16_t saturate16(std::size_t v) {
  return static_cast<uint16_t>(std::min<std::size_t>(v, 65535));
}

// A line goes on in the next one when its row is marked wrapped, unless the
// row has no cells to go on from.
bool continues(bool row_wrapped, std::size_t cols) {
  return cols > 0 && row_wrapped;
}

bool is_spacer(engine::CellWidth width) {
  return width == engine::CellWidth::Spacer || width == engine::CellWidth::LeadingSpacer;
}

// A cell whose text is its one ASCII byte.
bool is_plain_ascii(const engine::Cell& cell) {
  // One compare for 1-127 and one for the flags: this runs for every cell.
  constexpr uint16_t kNotPlain = engine::cell_flag::kHasZeroWidth | engine::cell_flag::kWidthMask;
  return cell.ch - 1 < 0x7F && (cell.flags & kNotPlain) == 0;
}

// A link or an underline colour: what a reader could still want of a cell
// that shows no character.
bool look_carries(uint16_t link, engine::Color underline) {
  return link != 0 || underline.kind() != engine::ColorKind::None;
}

// A cell that shows nothing and carries nothing a reader could want.
bool is_blank(char32_t ch, bool has_zero_width, bool carries) {
  const bool blank_char = ch == U' ' || ch == 0 || ch == U'\t';
  return blank_char && !has_zero_width && !carries;
}

bool is_blank(const engine::Cell& cell) {
  return is_blank(cell.ch, cell.has_zero_width(), look_carries(cell.link, cell.underline));
}

std::size_t used_cells(const engine::Row& row, std::size_t cols) {
  // Cells past the row's used length are default blanks: the row finds that
  // length faster than a walk over them.
  std::size_t end = std::min({cols, row.size(), row.used_length()});
  while (end > 0 && is_blank(row[end - 1])) --end;
  return end;
}

// Appends the characters of one cell and returns how many: none for the
// right half of a wide character, a space for NUL and image placeholders.
template <typename Text>
std::size_t append_cell(char32_t ch, engine::CellWidth width, std::u32string_view zero_width,
                        Text& out) {
  if (is_spacer(width)) return 0;
  if (ch == 0 || ch == core::kPlaceholderChar) {
    out.push_back(' ');
    return 1;
  }
  // Most cells hold ASCII: a byte of its own, without the encoder's call.
  char bytes[4];
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else {
    out.append(bytes, base::encode_utf8(ch, bytes));
  }
  for (const char32_t z : zero_width) out.append(bytes, base::encode_utf8(z, bytes));
  return 1 + zero_width.size();
}

template <typename Text>
std::size_t append_cell(const engine::Row& row, std::size_t col, Text& out) {
  const engine::Cell& cell = row[col];
  return append_cell(cell.ch, cell.width(), cell.has_zero_width() ? row.zero_width(col) : U"", out);
}

constexpr std::size_t kNotStarted = SIZE_MAX;

// Records the columns of `added` characters that cell `col` added, the
// first of them character `count`. Columns are only listed once one
// character is not at its own index. Returns that character's index when
// this call started the list, else kNotStarted.
std::size_t note_columns(LineText& line, std::size_t count, std::size_t col, std::size_t added) {
  std::size_t started = kNotStarted;
  for (std::size_t k = 0; k < added; ++k, ++count) {
    if (line.columns.empty() && count == col) continue;
    if (line.columns.empty()) {
      started = count;
      for (std::size_t i = 0; i < count; ++i) line.columns.push_back(saturate16(i));
    }
    line.columns.push_back(saturate16(col));
  }
  return started;
}

// Builds a line's text cell after cell, remembering where the last cell
// that is not blank ended, so that trailing blanks can be dropped without
// first finding them from the end (which a packed row cannot do cheaply).
class TextWriter {
 public:
  explicit TextWriter(LineText& line) : line_(line) {}

  // Cells from `col` on holding one ASCII character each, all of one look.
  void add_ascii(std::size_t col, std::string_view chars, bool carries) {
    line_.text.append(chars);
    note_cells(col, chars.size());
    std::size_t kept = chars.size();
    while (kept > 0 && is_blank(static_cast<unsigned char>(chars[kept - 1]), false, carries))
      --kept;
    const std::size_t dropped = chars.size() - kept;
    if (kept > 0) keep(line_.text.size() - dropped, count_ - dropped);
  }

  // `n` default blank cells from `col` on.
  void add_blanks(std::size_t col, std::size_t n) {
    line_.text.append(n, ' ');
    note_cells(col, n);
  }

  void add_cell(std::size_t col, const engine::PackedCell& cell) {
    const std::size_t added = append_cell(cell.ch, cell.width, cell.zero_width, line_.text);
    note(col, added);
    if (!is_blank(cell.ch, !cell.zero_width.empty(), look_carries(cell.link, cell.underline)))
      keep(line_.text.size(), count_);
  }

  // Drops what the cells after the last one that is not blank added.
  void drop_trailing_blanks() {
    line_.text.resize(kept_bytes_);
    if (columns_from_ < kept_count_) {
      line_.columns.resize(kept_count_);
    } else {
      line_.columns.clear();
    }
  }

 private:
  // `added` characters of the cell at `col`.
  void note(std::size_t col, std::size_t added) {
    if (line_.columns.empty() && added == 1 && count_ == col) {
      ++count_;
      return;
    }
    const std::size_t started = note_columns(line_, count_, col, added);
    if (started != kNotStarted) columns_from_ = started;
    count_ += added;
  }

  // One character for each of `n` cells from `col`.
  void note_cells(std::size_t col, std::size_t n) {
    if (line_.columns.empty() && count_ == col) {
      count_ += n;
      return;
    }
    for (std::size_t k = 0; k < n; ++k) note(col + k, 1);
  }

  void keep(std::size_t bytes, std::size_t count) {
    kept_bytes_ = bytes;
    kept_count_ = count;
  }

  LineText& line_;
  std::size_t count_ = 0;  // characters so far
  std::size_t kept_bytes_ = 0;
  std::size_t kept_count_ = 0;
  // The first character whose column had to be listed.
  std::size_t columns_from_ = kNotStarted;
};

// Rows of the normal grid are the cache's lines; screen row r of `grid` is
// grid line r.
std::size_t grid_cols(const engine::Terminal& terminal) {
  return static_cast<std::size_t>(terminal.normal_grid().cols().value);
}

}  // namespace

LineText LineText::from_row(const engine::Row& row, std::size_t cols) {
  LineText line;
  cols = std::min(cols, row.size());
  line.wrapped = continues(row.wrapped(), cols);
  if (cols == 0) return line;
  const std::size_t end = line.wrapped ? cols : used_cells(row, cols);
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
    const std::size_t added = append_cell(row, col, line.text);
    note_columns(line, count, col, added);
    count += added;
  }
  return line;
}

namespace {

// LineText::from_packed into `line`, which is empty: the cache fills its
// lines where they lie instead of moving each one there.
void read_packed(std::string_view packed, std::size_t cols, LineText& line) {
  engine::PackedRowReader cells(packed, cols);
  line.wrapped = continues(cells.wrapped(), cols);
  if (cols == 0) return;
  line.text.reserve(line.wrapped ? cols : cells.stored());
  TextWriter out(line);
  while (!cells.done()) {
    const std::size_t col = cells.column();
    const std::string_view ascii = cells.take_ascii();
    if (!ascii.empty()) {
      out.add_ascii(col, ascii, look_carries(cells.link(), cells.underline()));
    } else {
      out.add_cell(col, cells.take_cell());
    }
  }
  // The cells past what was stored are default blanks, kept only as the
  // middle of a longer line.
  if (line.wrapped) {
    out.add_blanks(cells.stored(), cols - cells.stored());
  } else {
    out.drop_trailing_blanks();
  }
}

}  // namespace

LineText LineText::from_packed(std::string_view packed, std::size_t cols) {
  LineText line;
  read_packed(packed, cols, line);
  return line;
}

std::optional<LineText> LineText::from_grid(const engine::Grid& grid, engine::ScreenLine line) {
  const std::optional<engine::Grid::StoredLine> stored = grid.stored_line(line);
  if (!stored) return std::nullopt;
  const auto cols = static_cast<std::size_t>(grid.cols().value);
  return stored->row != nullptr ? from_row(*stored->row, cols) : from_packed(stored->packed, cols);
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
    ++generation_;
  }
  while (!lines_.empty() && first_line_ < oldest) {
    lines_.pop_front();
    ++first_line_;
  }
  if (lines_.empty()) first_line_ = oldest;
  const std::size_t cols = grid_cols(terminal);
  const engine::Scrollback& history = grid.scrollback();
  std::shared_ptr<LineBlock> block;
  for (uint64_t line = first_line_ + lines_.size(); line < top; ++line) {
    // Scrollback line `line` is the oldest kept one plus its distance.
    const auto index = static_cast<std::size_t>(line - oldest);
    if (!block || block->full()) {
      const auto size = static_cast<std::size_t>(std::min<uint64_t>(kLinesPerBlock, top - line));
      // A packed row of plain text is its characters and a few bytes more;
      // a text that fits a string's inline room takes none of the arena's.
      const std::size_t inline_bytes = std::pmr::string().capacity();
      std::size_t text_bytes = 0;
      for (std::size_t i = 0; i < size; ++i) {
        const std::size_t packed = history.packed(index + i).size();
        if (packed > inline_bytes) text_bytes += packed;
      }
      block = std::make_shared<LineBlock>(size, text_bytes);
    }
    LineText& text = block->add();
    read_packed(history.packed(index), cols, text);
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

TextCache::Window TextCache::window(const engine::Terminal& terminal, uint64_t first, uint64_t end,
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
    return continues(row.wrapped(), std::min(cols, row.size()));
  };
  if (above == 0) return {first, end};
  // Lines past the oldest begin a logical line when the one before does not
  // go on into them.
  const auto next_start = [&](uint64_t line) {
    do {
      ++line;
    } while (wrapped(line - 1));
    return line;
  };
  // From the mark, each line beginning between its point and `to` moves
  // its start down by one logical line. The mark's start is past the
  // oldest line, so every start from there on is one by the wrap rule.
  const auto start_from_mark = [&](const WindowMark& mark, uint64_t to) {
    uint64_t start = mark.start;
    for (uint64_t line = mark.point; line < to; ++line)
      if (!wrapped(line - 1)) start = next_start(start);
    return start;
  };
  // The whole walk up from `from`: the oldest line counts as a beginning.
  const auto walk_up = [&](uint64_t from) {
    std::size_t found = 0;
    for (uint64_t line = from; line > oldest;) {
      --line;
      if ((line == oldest || !wrapped(line - 1)) && ++found == above) return line;
    }
    return oldest;
  };
  if (terminal.alternate_screen()) return {walk_up(first), end};
  // The mark stays on scrollback lines, which change only with the generation.
  const uint64_t point = std::min(first, top);
  const bool mark_holds = window_mark_ && window_mark_->generation == generation_ &&
                          window_mark_->above == above && window_mark_->point <= point &&
                          window_mark_->start > oldest;
  const uint64_t at_point = mark_holds ? start_from_mark(*window_mark_, point) : walk_up(point);
  if (at_point <= oldest) {
    // Fewer lines above than the reach, or just as many: the oldest line's
    // place as a beginning is not the wrap rule's, so no mark.
    window_mark_.reset();
    return {walk_up(first), end};
  }
  window_mark_ = WindowMark{generation_, above, point, at_point};
  return {start_from_mark(*window_mark_, first), end};
}

void TextCache::append_lines(const engine::Grid& grid, uint64_t from, uint64_t end,
                             TextLines& out) const {
  const uint64_t top = grid.top_line().value;
  const auto cols = static_cast<std::size_t>(grid.cols().value);
  out.lines.reserve(out.lines.size() + static_cast<std::size_t>(end - from));
  for (uint64_t line = from; line < end; ++line) {
    if (line < top) {
      out.lines.push_back(lines_[line - first_line_]);
    } else {
      const engine::Row& row = grid.row(static_cast<int>(line - top));
      out.lines.push_back(std::make_shared<const LineText>(LineText::from_row(row, cols)));
    }
  }
}

TextLines TextCache::snapshot(const engine::Terminal& terminal, uint64_t first, uint64_t end,
                              std::size_t above) const {
  const Window lines = window(terminal, first, end, above);
  TextLines out;
  out.first_line = lines.start;
  append_lines(terminal.grid(), lines.start, lines.end, out);
  return out;
}

TextUpdate TextCache::update(const engine::Terminal& terminal, uint64_t first, uint64_t end,
                             std::size_t above, HeldLines& held) const {
  const Window lines = window(terminal, first, end, above);
  const bool alternate = terminal.alternate_screen();
  const uint64_t top = terminal.grid().top_line().value;
  // Held lines are the cache's own scrollback lines, which change only when
  // it is rebuilt.
  uint64_t from = lines.start;
  if (!alternate && held.generation == generation_ && held.first <= lines.start &&
      lines.start < held.end)
    from = std::min(held.end, lines.end);
  TextUpdate out;
  out.first_line = lines.start;
  out.fresh.first_line = from;
  append_lines(terminal.grid(), from, lines.end, out.fresh);
  // Screen rows are made afresh each time: only scrollback lines are held.
  held = alternate
             ? HeldLines{}
             : HeldLines{generation_, lines.start, std::max(lines.start, std::min(lines.end, top))};
  return out;
}

std::vector<SharedLineText> apply_update(TextLines& held, TextUpdate update) {
  std::vector<SharedLineText> released;
  const auto release = [&](std::size_t first, std::size_t end) {
    const auto from = held.lines.begin() + static_cast<std::ptrdiff_t>(first);
    const auto to = held.lines.begin() + static_cast<std::ptrdiff_t>(end);
    released.insert(released.end(), std::make_move_iterator(from), std::make_move_iterator(to));
    held.lines.erase(from, to);
  };
  if (update.fresh.first_line == update.first_line) {
    released = std::move(held.lines);
    held = std::move(update.fresh);
    return released;
  }
  const auto keep_first = static_cast<std::size_t>(update.first_line - held.first_line);
  const auto keep_end = static_cast<std::size_t>(update.fresh.first_line - held.first_line);
  released.reserve(held.lines.size() - (keep_end - keep_first));
  release(keep_end, held.lines.size());
  release(0, keep_first);
  held.first_line = update.first_line;
  held.lines.insert(held.lines.end(), std::make_move_iterator(update.fresh.lines.begin()),
                    std::make_move_iterator(update.fresh.lines.end()));
  return released;
}

void line_text(const engine::Grid& grid, engine::ScreenLine line, std::string& out) {
  const std::optional<LineText> text = LineText::from_grid(grid, line);
  if (!text) return;
  // Only the end is trimmed: leading blanks belong to the line.
  const std::string_view trimmed = base::trim_white_space(text->text);
  if (!trimmed.empty())
    out.append(text->text, 0,
               static_cast<std::size_t>(trimmed.data() - text->text.data()) + trimmed.size());
}

TextLines VtTerminal::text_lines() {
  text_cache_.refresh(*engine_);
  return text_cache_.snapshot(*engine_);
}

TextLines VtTerminal::text_lines(uint64_t first, uint64_t end, std::size_t above) {
  text_cache_.refresh(*engine_);
  return text_cache_.snapshot(*engine_, first, end, above);
}

TextUpdate VtTerminal::text_update(uint64_t first, uint64_t end, std::size_t above,
                                   HeldLines& held) {
  text_cache_.refresh(*engine_);
  return text_cache_.update(*engine_, first, end, above, held);
}

}  // namespace marlinth::vt
