// Writing text into the grid: the bulk ASCII path, single characters with
// their widths, zero-width characters and grapheme clusters, auto-wrap.

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "base/unicode.hpp"
#include "vt/engine/ascii_cells.hpp"
#include "vt/engine/ops.hpp"

namespace marlinth::vt::engine::detail {
namespace {

constexpr char32_t kEmojiSelector = 0xFE0F;
// Widths of text other than ASCII are looked up this many characters at a
// time, into a buffer on the stack.
constexpr std::size_t kTextSegmentChars = 128;

// Breaks the line before writing when the last write left a pending wrap.
void wrap_if_pending(State& s) {
  if (!s.cursor.pending_wrap) return;
  s.cursor.pending_wrap = false;
  if (!s.modes.has(mode::kLineWrap)) return;
  s.row(s.cursor.row).set_wrapped(true);
  index_down(s);
  s.cursor.col = s.left_limit();
}

// Overwriting half of a wide character blanks the other half.
[[gnu::always_inline]] inline void clear_wide_fragments(Row& row, int from, int to, int cols) {
  if (from > 0 && std::as_const(row)[static_cast<std::size_t>(from)].width() == CellWidth::Spacer) {
    Cell& lead = row[static_cast<std::size_t>(from - 1)];
    row.clear_zero_width(static_cast<std::size_t>(from - 1));
    lead.ch = U' ';
    lead.set_width(CellWidth::Normal);
  }
  if (to < cols && to > 0 &&
      std::as_const(row)[static_cast<std::size_t>(to - 1)].width() == CellWidth::Wide) {
    Cell& spacer = row[static_cast<std::size_t>(to)];
    spacer.ch = U' ';
    spacer.set_width(CellWidth::Normal);
  }
}

// Moves the cursor past written cells, leaving a pending wrap at the edge.
void advance(State& s, int n, int right) {
  s.cursor.col += n;
  if (s.cursor.col > right) {
    s.cursor.col = right;
    s.cursor.pending_wrap = true;
  }
}

void write_cells(State& s, char32_t ch, int width) {
  wrap_if_pending(s);
  int right = s.right_limit();
  const int cols = s.cols();
  if (width == 2 && s.cursor.col == right) {
    if (right == s.left_limit()) return;  // a one-column area cannot hold it
    if (s.modes.has(mode::kLineWrap)) {
      Cell lead = s.erase_cell();
      lead.set_width(CellWidth::LeadingSpacer);
      Row& row = s.row(s.cursor.row);
      clear_wide_fragments(row, s.cursor.col, s.cursor.col + 1, cols);
      row.clear_zero_width(static_cast<std::size_t>(s.cursor.col));
      row[static_cast<std::size_t>(s.cursor.col)] = lead;
      s.cursor.pending_wrap = true;
      wrap_if_pending(s);
      right = s.right_limit();
    } else {
      // Without auto-wrap a wide character that does not fit is dropped, as
      // xterm drops it, rather than written over the column before. (Within
      // one run of text xterm may instead put it over a wide character just
      // written there; that depends on where its reads split the output, so
      // the engine does not follow it.)
      return;
    }
  }
  const int col = s.cursor.col;
  if (s.modes.has(mode::kInsert)) insert_blanks(s, col, right + 1, width);
  Row& row = s.row(s.cursor.row);
  clear_wide_fragments(row, col, col + width, cols);
  if (!row.zero_width_list().empty()) {
    row.clear_zero_width(static_cast<std::size_t>(col));
    if (width == 2) row.clear_zero_width(static_cast<std::size_t>(col + 1));
  }
  Cell cell = s.cursor.pen;
  cell.ch = ch;
  cell.flags &= static_cast<uint16_t>(~(cell_flag::kWidthMask | cell_flag::kHasZeroWidth));
  Cell* out =
      row.cells_for_write(static_cast<std::size_t>(col), static_cast<std::size_t>(col + width));
  if (width == 2) {
    cell.set_width(CellWidth::Wide);
    out[0] = cell;
    cell.ch = U' ';
    cell.set_width(CellWidth::Spacer);
    out[1] = cell;
  } else {
    out[0] = cell;
  }
  s.last_valid = true;
  s.last_row = s.cursor.row;
  s.last_col = col;
  advance(s, width, right);
}

// Adds a zero-width character to the last written cell; under grapheme
// clustering a VS16 after a narrow emoji, or the second regional indicator of
// a flag, widens the cell to two when room allows.
bool is_regional_indicator(char32_t ch) {
  return ch >= 0x1F1E6 && ch <= 0x1F1FF;
}

void attach(State& s, char32_t ch) {
  Row& row = s.row(s.last_row);
  const auto col = static_cast<std::size_t>(s.last_col);
  row.add_zero_width(col, ch);
  if (!s.modes.has(mode::kGraphemeClustering)) return;
  Cell& cell = row[col];
  if (cell.width() != CellWidth::Normal) return;
  // A flag (a pair of regional indicators) is drawn as one wide emoji.
  const bool flag = is_regional_indicator(cell.ch) && is_regional_indicator(ch);
  if (!flag && (ch != kEmojiSelector || cluster_width(cell.ch, true) != 2)) return;
  const int right = s.right_limit();
  if (s.last_col + 1 > right) return;
  Cell& next = row[col + 1];
  if (next.width() == CellWidth::Wide) return;
  row.clear_zero_width(col + 1);
  cell.set_width(CellWidth::Wide);
  Cell spacer = cell;
  spacer.ch = U' ';
  spacer.flags &= static_cast<uint16_t>(~cell_flag::kHasZeroWidth);
  spacer.set_width(CellWidth::Spacer);
  next = spacer;
  if (s.cursor.row == s.last_row && !s.cursor.pending_wrap) {
    advance(s, 1, right);
  }
}

// Writes `run`, whose characters have the widths `widths`, without insert
// mode or grapheme clustering.
void print_stretch(State& s, std::u32string_view run, const uint8_t* widths) {
  const int cols = s.cols();
  Cell narrow = s.cursor.pen;
  narrow.flags &= static_cast<uint16_t>(~(cell_flag::kWidthMask | cell_flag::kHasZeroWidth));
  Cell wide = narrow;
  wide.set_width(CellWidth::Wide);
  Cell spacer = narrow;
  spacer.ch = U' ';
  spacer.set_width(CellWidth::Spacer);
  // Indexed by width (a segment holds no zero-width characters).
  const Cell by_width[3] = {Cell{}, narrow, wide};
  std::size_t i = 0;
  while (i < run.size()) {
    const int width = widths[i];
    if (width == 0) {
      // A mark joins the last written character, before any pending wrap;
      // with nothing to join it is dropped.
      if (s.last_valid) attach(s, run[i]);
      ++i;
      continue;
    }
    wrap_if_pending(s);
    const int right = s.right_limit();
    const int from = s.cursor.col;
    if (from + width - 1 > right) {
      // A wide character one column short of the margin.
      write_cells(s, run[i++], width);
      continue;
    }
    // The segment: the characters up to the next mark or the margin, whose
    // far end is looked at before any of its cells is overwritten.
    int to = from + width;
    std::size_t n = 1;
    while (i + n < run.size()) {
      const int next = widths[i + n];
      if (next == 0 || to + next - 1 > right) break;
      to += next;
      ++n;
    }
    Row& row = s.row(s.cursor.row);
    clear_wide_fragments(row, from, to, cols);
    row.clear_zero_width(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
    Cell* out = row.cells_for_write(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
    // Text mixes narrow and wide characters in no pattern a branch could
    // learn, so every character but the last is written without one: each
    // writes a spacer after itself, which the next character overwrites
    // when it is narrow.
    const std::size_t last = i + n - 1;
    for (std::size_t k = i; k < last; ++k) {
      const unsigned width = widths[k];
      out[0] = by_width[width];
      out[0].ch = run[k];
      out[1] = spacer;
      out += width;
    }
    if (widths[last] == 2) {
      wide.ch = run[last];
      out[0] = wide;
      out[1] = spacer;
    } else {
      narrow.ch = run[last];
      out[0] = narrow;
    }
    s.last_valid = true;
    s.last_row = s.cursor.row;
    s.last_col = to - widths[i + n - 1];
    i += n;
    advance(s, to - from, right);
  }
}

// Writes the n characters at `text` at `col` of the cursor's row.
[[gnu::always_inline]] inline void put_ascii(State& s, const char* text, int col, int n) {
  Cell cell = s.cursor.pen;
  cell.flags &= static_cast<uint16_t>(~(cell_flag::kWidthMask | cell_flag::kHasZeroWidth));
  Row& row = s.row(s.cursor.row);
  clear_wide_fragments(row, col, col + n, s.cols());
  row.clear_zero_width(static_cast<std::size_t>(col), static_cast<std::size_t>(col + n));
  write_ascii_cells(
      row.cells_for_write(static_cast<std::size_t>(col), static_cast<std::size_t>(col + n)), text,
      static_cast<std::size_t>(n), cell);
  s.last_valid = true;
  s.last_row = s.cursor.row;
  s.last_col = col + n - 1;
}

// Character sets other than ASCII and insert mode: each character is mapped
// and written on its own.
[[gnu::noinline]] void print_ascii_one_by_one(State& s, std::string_view run) {
  for (char c : run) print_char(s, static_cast<char32_t>(static_cast<unsigned char>(c)));
}

// A run that meets the right margin: written a row at a time, wrapping
// between rows, or without auto-wrap ending on the margin.
[[gnu::noinline]] void print_ascii_wrapping(State& s, std::string_view run) {
  std::size_t i = 0;
  while (i < run.size()) {
    wrap_if_pending(s);
    const int right = s.right_limit();
    const int col = s.cursor.col;
    const std::size_t room = static_cast<std::size_t>(right - col + 1);
    const std::size_t remaining = run.size() - i;
    if (remaining > room && !s.modes.has(mode::kLineWrap)) {
      // Without auto-wrap the characters past the margin all land on its last
      // column: only the final one stays.
      if (room > 1) put_ascii(s, run.data() + i, col, static_cast<int>(room - 1));
      put_ascii(s, run.data() + run.size() - 1, right, 1);
      s.cursor.col = right;
      s.cursor.pending_wrap = true;
      return;
    }
    const int n = static_cast<int>(std::min(room, remaining));
    put_ascii(s, run.data() + i, col, n);
    i += static_cast<std::size_t>(n);
    advance(s, n, right);
  }
}

}  // namespace

void print_ascii(State& s, std::string_view run) {
  if (!s.cursor.charsets.plain() || s.modes.has(mode::kInsert)) {
    print_ascii_one_by_one(s, run);
    return;
  }
  if (s.modes.has(mode::kGraphemeClustering)) s.breaker.follow_ascii();
  // Most runs (a word, a field of a redraw) fit on the cursor's row with no
  // wrap pending: one write, without the wrapping loop.
  if (!s.cursor.pending_wrap) {
    const int right = s.right_limit();
    const int col = s.cursor.col;
    if (run.size() <= static_cast<std::size_t>(right - col + 1)) {
      const int n = static_cast<int>(run.size());
      put_ascii(s, run.data(), col, n);
      advance(s, n, right);
      return;
    }
  }
  print_ascii_wrapping(s, run);
}

void print_char(State& s, char32_t ch) {
  if (ch < 0x80) ch = s.cursor.charsets.map(ch);
  const bool clustering = s.modes.has(mode::kGraphemeClustering);
  // Cluster boundaries matter only under clustering; the breaker's state is
  // only read after a run of clustered printing.
  const bool new_cluster = clustering ? s.breaker.starts_cluster(ch) : true;
  const int width = base::char_width(ch);
  if (s.last_valid && (clustering ? !new_cluster : width == 0)) {
    attach(s, ch);
    return;
  }
  if (width == 0) {
    // Nothing to attach to: a zero-width character alone is dropped, except
    // as a cluster start under clustering, where it takes one cell.
    if (!clustering) return;
    write_cells(s, ch, 1);
    return;
  }
  write_cells(s, ch, width);
}

namespace {

// Characters other than ASCII, written a row segment at a time: the cells a
// segment covers are all overwritten, so only its two ends can split a wide
// character left on the row, and the pen is prepared once. Zero-width
// characters join the last written cell between segments; a wide character
// that meets the right margin takes the one-by-one path. Widths are looked
// up for a stretch of the run at once. Printable ASCII in the run is written
// as `print_ascii` writes it when the character sets are plain and neither
// insert mode nor grapheme clustering is on.
void print_segments(State& s, std::u32string_view run) {
  std::array<uint8_t, kTextSegmentChars> widths;
  while (!run.empty()) {
    const std::u32string_view stretch = run.substr(0, widths.size());
    base::char_widths(stretch, widths.data());
    print_stretch(s, stretch, widths.data());
    run.remove_prefix(stretch.size());
  }
}

// Insert mode, grapheme clustering and other character sets: the ASCII of a
// run takes the ASCII path and each other character its own, as when they
// arrive apart.
[[gnu::noinline]] void print_text_apart(State& s, std::u32string_view run) {
  const bool one_by_one = s.modes.has(mode::kInsert) || s.modes.has(mode::kGraphemeClustering);
  while (!run.empty()) {
    std::size_t n = 0;
    if (run[0] < 0x80) {
      std::array<char, kTextSegmentChars> ascii;
      while (n < run.size() && n < ascii.size() && run[n] < 0x80) {
        ascii[n] = static_cast<char>(run[n]);
        ++n;
      }
      print_ascii(s, std::string_view(ascii.data(), n));
    } else {
      while (n < run.size() && run[n] >= 0x80) ++n;
      if (one_by_one) {
        for (const char32_t ch : run.substr(0, n)) print_char(s, ch);
      } else {
        print_segments(s, run.substr(0, n));
      }
    }
    run.remove_prefix(n);
  }
}

}  // namespace

void print_text(State& s, std::u32string_view run) {
  if (s.modes.has(mode::kInsert) || s.modes.has(mode::kGraphemeClustering) ||
      !s.cursor.charsets.plain()) {
    print_text_apart(s, run);
    return;
  }
  print_segments(s, run);
}

void repeat_last(State& s, const Sequence& seq) {
  if (!s.last_valid) return;
  const Row& row = s.row(s.last_row);
  const Cell& cell = row[static_cast<std::size_t>(s.last_col)];
  const char32_t ch = cell.ch;
  const int width = cell.width() == CellWidth::Wide ? 2 : 1;
  // A program may ask for any count; more than a screenful repeats nothing new.
  const uint32_t limit = static_cast<uint32_t>(s.rows()) * static_cast<uint32_t>(s.cols());
  const uint32_t n = std::min(seq.params.count_at(0), limit);
  for (uint32_t i = 0; i < n; ++i) write_cells(s, ch, width);
}

}  // namespace marlinth::vt::engine::detail
