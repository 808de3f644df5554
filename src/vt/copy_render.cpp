// A selection's rows as plain text and as an HTML fragment: the text and the
// HTML hold the same characters, so a paste looks the same either way.

#include <fmt/format.h>

#include <array>

#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "vt/copy.hpp"

namespace marlinth::vt {

namespace {

bool is_spacer(const core::Cell& cell) {
  return cell.width == core::CellWidth::Spacer || cell.width == core::CellWidth::LeadingSpacer;
}

// Integer arithmetic rounds down: 200 becomes 132 and 255 becomes 168.
core::Rgb times_066(core::Rgb c) {
  auto dim = [](uint8_t v) { return static_cast<uint8_t>(std::min(255, v * 66 / 100)); };
  return {dim(c.r), dim(c.g), dim(c.b)};
}

// An index past the end of the palette falls back to the foreground, so a short palette is never
// read out of bounds.
core::Rgb indexed_or_foreground(const core::Palette& p, std::size_t index) {
  return index < p.indexed.size() ? p.indexed[index] : p.foreground;
}

core::Rgb resolve(const core::CellColor& c, const core::Palette& p) {
  switch (c.kind) {
    case core::ColorKind::Foreground:
      return p.foreground;
    case core::ColorKind::Background:
      return p.background;
    case core::ColorKind::CursorColor:
      return p.cursor;
    case core::ColorKind::BrightForeground:
      return p.bright_foreground.value_or(p.foreground);
    case core::ColorKind::DimForeground:
      // A dim colour set in the palette wins; only without one is it worked out from the
      // foreground.
      return p.dim_foreground.value_or(times_066(p.foreground));
    case core::ColorKind::Indexed:
      return indexed_or_foreground(p, c.p0);
    case core::ColorKind::DimIndexed:
      // The mask keeps the index within the first eight entries, so 9 dims entry 1.
      return times_066(indexed_or_foreground(p, c.p0 & 7));
    case core::ColorKind::Rgb:
      return {c.p0, c.p1, c.p2};
  }
  return p.foreground;
}

std::string hex(core::Rgb c) {
  return fmt::format("#{:02x}{:02x}{:02x}", c.r, c.g, c.b);
}

// Returns the inline CSS for a cell, empty when it looks like the surrounding block. The caller
// compares these strings to decide where a span ends, so equal looks must give equal strings.
std::string style_of(const core::Cell& cell, const core::Palette& palette) {
  // The swap comes before the tests for default colours. An inverse cell with default colours then
  // has the background kind as its text colour, fails both tests, and gets both colours written
  // out.
  const bool inverse = cell.attrs & core::attr::kInverse;
  const core::CellColor& fg = inverse ? cell.bg : cell.fg;
  const core::CellColor& bg = inverse ? cell.fg : cell.bg;
  std::string style;
  if (fg.kind != core::ColorKind::Foreground) style += "color: " + hex(resolve(fg, palette)) + ";";
  if (bg.kind != core::ColorKind::Background) {
    style += "background-color: " + hex(resolve(bg, palette)) + ";";
  }
  if (cell.attrs & core::attr::kBold) style += "font-weight: bold;";
  if (cell.attrs & core::attr::kItalic) style += "font-style: italic;";
  constexpr uint16_t kAnyUnderline = core::attr::kUnderline | core::attr::kDoubleUnderline |
                                     core::attr::kCurlyUnderline | core::attr::kDottedUnderline |
                                     core::attr::kDashedUnderline;
  const bool strike = cell.attrs & core::attr::kStrikeout;
  // Both lines must go in one declaration, since a second text-decoration would replace the first
  // in CSS. Each underline variant becomes a plain underline.
  if (cell.attrs & kAnyUnderline) {
    style += strike ? "text-decoration: underline line-through;" : "text-decoration: underline;";
  } else if (strike) {
    style += "text-decoration: line-through;";
  }
  if (cell.attrs & core::attr::kDim) style += "opacity: 0.7;";
  return style;
}

void append_cell_text(const core::Cell& cell, std::string& out) {
  std::u32string_view zero_width;
  if (cell.extra) zero_width = {cell.extra->zero_width.data(), cell.extra->zero_width.size()};
  append_copied_text(cell.ch, zero_width, out);
}

void append_escaped(char32_t ch, std::string& out) {
  static constexpr std::array<std::pair<char32_t, std::string_view>, 4> kEntities{{
      {U'"', "&quot;"},
      {U'&', "&amp;"},
      {U'<', "&lt;"},
      {U'>', "&gt;"},
  }};
  for (const auto& [c, entity] : kEntities) {
    if (ch == c) {
      out += entity;
      return;
    }
  }
  base::append_utf8(out, ch);
}

// Must give the same characters as append_copied_text, with escaping added: a space for NUL and
// placeholders, whose zero-width marks are dropped, else the character and its marks. A change to
// one needs the same change in the other, or text and HTML drift apart.
void append_cell_html(const core::Cell& cell, std::string& out) {
  if (cell.ch == 0 || cell.ch == core::kPlaceholderChar) {
    out.push_back(' ');
    return;
  }
  append_escaped(cell.ch, out);
  if (cell.extra) {
    for (const char32_t z : cell.extra->zero_width) append_escaped(z, out);
  }
}

// The row's text, and how many of its cells make up what remains of it.
struct RowText {
  std::string text;
  std::size_t cells = 0;  // cells [0, cells) are in the text
};

// Builds the row's text, trims it if asked, then works out which cells survived, so that the HTML
// stops at the same character as the text.
RowText row_text(const SelectionRow& row, bool trim) {
  RowText out;
  std::vector<std::size_t> starts(row.cells.size(), 0);  // per cell: its first byte
  for (std::size_t i = 0; i < row.cells.size(); ++i) {
    starts[i] = out.text.size();
    if (!is_spacer(row.cells[i])) append_cell_text(row.cells[i], out.text);
  }
  if (trim) trim_trailing_white_space(out.text, 0);
  out.cells = row.cells.size();
  // A cell that starts at or after the end of the trimmed text is gone. For "ab" and two spaces
  // the starts are 0, 1, 2, 3 and the text is 2 bytes long, so two cells remain. Spacers at the
  // end are dropped too, even without trimming, as they add no text.
  while (out.cells > 0 &&
         (starts[out.cells - 1] >= out.text.size() || is_spacer(row.cells[out.cells - 1]))) {
    --out.cells;
  }
  return out;
}

// The two braces take the foreground and then the background. Cells with these default colours
// rely on the block for them and carry no colour of their own.
constexpr std::string_view kPreOpen =
    R"(<pre style="font-family: ui-monospace, monospace; color: {}; background-color: {};">)";

}  // namespace

void append_copied_text(char32_t ch, std::u32string_view zero_width, std::string& out) {
  if (ch == 0 || ch == core::kPlaceholderChar) {
    out.push_back(' ');
    return;
  }
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else {
    base::append_utf8(out, ch);
  }
  for (const char32_t z : zero_width) base::append_utf8(out, z);
}

// The start offset is a floor: copy_plain_text collects its rows in one string and passes the
// current row's first byte, so blanks and line breaks of earlier rows stay.
void trim_trailing_white_space(std::string& text, std::size_t from) {
  // Walk back over whole characters while they are white space.
  std::size_t end = text.size();
  while (end > from) {
    const auto last = static_cast<uint8_t>(text[end - 1]);
    if (last < 0x80) {
      if (!base::is_white_space(last)) break;
      --end;
      continue;
    }
    // Steps back over continuation bytes to the lead byte. For a final U+3000, bytes E3 80 80,
    // begin ends up three bytes before the end.
    std::size_t begin = end - 1;
    while (begin > from && (static_cast<uint8_t>(text[begin]) & 0xC0) == 0x80) --begin;
    std::size_t pos = begin;
    // The decoded character must also finish exactly at the end. If it does not, the bytes are not
    // one whole character and trimming stops there.
    if (!base::is_white_space(base::next_char(text, pos)) || pos != end) break;
    end = begin;
  }
  text.resize(end);
}

// In a linear selection, a line wrapped over two rows gets neither trim nor break on its first
// row, then a trim on its second if that is the last, so the halves join with the spaces between
// them intact.
RowLayout row_layout(bool wrapped, bool last, bool rectangular) {
  return {rectangular || last || !wrapped, !last && (rectangular || !wrapped)};
}

// Builds both forms in one pass, row by row. With no rows the text is empty and the HTML is an
// empty block.
CopyResult render_selection(const std::vector<SelectionRow>& rows, bool rectangular,
                            const core::Palette& palette) {
  CopyResult result;
  result.html =
      fmt::format(fmt::runtime(kPreOpen), hex(palette.foreground), hex(palette.background));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const SelectionRow& row = rows[r];
    const RowLayout layout = row_layout(row.wrapped, r + 1 == rows.size(), rectangular);
    const bool line_break = layout.line_break;
    const RowText text = row_text(row, layout.trim);
    result.text += text.text;
    std::string open_style;
    bool span_open = false;
    for (std::size_t i = 0; i < text.cells; ++i) {
      const core::Cell& cell = row.cells[i];
      if (is_spacer(cell)) continue;
      std::string style = style_of(cell, palette);
      // Neighbouring cells of the same style share one span, and unstyled cells get none. Two red
      // cells followed by a plain one give one span around two characters, then a bare character.
      if (!span_open || style != open_style) {
        if (span_open) result.html += "</span>";
        span_open = !style.empty();
        if (span_open) result.html += fmt::format(R"(<span style="{}">)", style);
        open_style = std::move(style);
      }
      append_cell_html(cell, result.html);
    }
    // Closed before the line break, so no span runs across rows and each row starts with none
    // open.
    if (span_open) result.html += "</span>";
    // The break is a newline character in the HTML too, which works because a pre block keeps
    // white space.
    if (line_break) {
      result.text += '\n';
      result.html += '\n';
    }
  }
  result.html += "</pre>";
  return result;
}

}  // namespace marlinth::vt
