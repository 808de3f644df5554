#pragma once
// Copy: a selection of the terminal's text as plain text and as an HTML
// fragment with its colours and attributes, from the live grid
// (`VtTerminal::copy_text`) or from a `Screen` a client is looking at
// (`copy_html`).
//
// Points are absolute lines and cell columns, in either order; the end column
// is inclusive. Lines no longer kept, or beyond the screen or snapshot, add no
// row. A soft-wrapped line copies as one line of text, its spaces at the wrap
// point kept; a rectangular selection gives one trimmed line per row.

#include <string>
#include <string_view>
#include <vector>

#include "core/palette.hpp"
#include "core/screen.hpp"
#include "vt/text.hpp"

namespace marlinth::vt {

struct Selection {
  Point start;
  Point end;
  bool rectangular = false;
  friend bool operator==(const Selection&, const Selection&) = default;
};

struct CopyResult {
  std::string text;
  std::string html;
  friend bool operator==(const CopyResult&, const CopyResult&) = default;
};

// The selected cells of one line.
struct SelectionRow {
  std::vector<core::Cell> cells;
  bool wrapped = false;  // the line continues on the next line
};

// The selection's columns on one line, [first, last] before capping at the
// row's end; empty when first > last.
struct ColumnRange {
  std::size_t first = 0;
  std::size_t last = 0;
};

// The earlier point first (by line, then column).
Selection ordered(const Selection& selection);
// The columns `selection` (ordered) takes on `line`.
ColumnRange columns_on(const Selection& selection, uint64_t line);

// How a selection's row ends: trimmed of trailing white space (a
// rectangle's rows, the last row and rows that do not wrap on), and followed
// by a line break (every row but the last that does not wrap on).
struct RowLayout {
  bool trim = false;
  bool line_break = false;
};
RowLayout row_layout(bool wrapped, bool last, bool rectangular);
// Drops the white space characters that end `text`, from byte `from` on.
void trim_trailing_white_space(std::string& text, std::size_t from);
// Appends what a cell that is not a spacer gives copied text: a space for
// NUL and image placeholders, else its character and zero-width marks.
void append_copied_text(char32_t ch, std::u32string_view zero_width, std::string& out);

CopyResult render_selection(const std::vector<SelectionRow>& rows, bool rectangular,
                            const core::Palette& palette);
CopyResult copy_html(const core::Screen& screen, const Selection& selection,
                     const core::Palette& palette);

}  // namespace marlinth::vt
