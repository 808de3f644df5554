// Snapshots: the live view, views scrolled back or made of chosen lines, and
// the conversion of cells, colours, cursor and modes. The sample screen of
// `marlinth-session demo` gives a golden dump.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "base/utf8.hpp"
#include "vt/terminal_support.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::vt {
namespace {

using testing::make_terminal;

// Feeds escape sequences to small terminals and checks the core::Screen that comes back. Tests
// create their terminals through `fed`, or directly when they need options such as a one-line
// scrollback, then ask for the live view, a scrolled-back view or a list of absolute line numbers.
// Most compare fields of the screen directly; the demo test instead turns the whole screen into
// text, with `dump` calling `style_of` for cells and that calling `color_text`, and compares it
// with a file. No terminal is shared between tests.
VtTerminal fed(uint16_t rows, uint16_t cols, std::string_view bytes) {
  auto t = make_terminal(rows, cols);
  FeedOutput out;
  t.feed(bytes, out);
  return t;
}

// The demo screen's bytes, built the way the session host's `demo` builds them.
std::string demo_bytes() {
  std::string s = "\x1b]0;Marlinth rendering demo\x07";
  s += "\x1b[1mMarlinth\x1b[0m rendering demo\r\n\r\n";
  // Each sample ends with a reset, so its style cannot leak into the next one and the spaces
  // between samples split the dump's runs.
  s += "Styles:  normal \x1b[1mbold\x1b[0m \x1b[3mitalic\x1b[0m \x1b[1;3mbold italic\x1b[0m "
       "\x1b[2mdim\x1b[0m \x1b[4munderline\x1b[0m \x1b[4:3mcurly\x1b[0m \x1b[4:2mdouble\x1b[0m "
       "\x1b[9mstrike\x1b[0m \x1b[7minverse\x1b[0m \x1b[58;5;196;4mred underline\x1b[0m\r\n\r\n";
  s += "Colors:  ";
  for (int n = 0; n < 8; ++n) s += fmt::format("\x1b[3{}m{}\x1b[0m ", n, n);
  for (int n = 0; n < 8; ++n) s += fmt::format("\x1b[9{}m{}\x1b[0m ", n, n + 8);
  s += "\r\n         ";
  for (int i = 0; i < 16; ++i) s += fmt::format("\x1b[48;5;{}m  \x1b[0m", i);
  s += "\r\n256:     ";
  // Steps of 3 from 16 to 229 give 72 one-column swatches, the same width as the RGB ramp below.
  for (int c = 16; c <= 229; c += 3) s += fmt::format("\x1b[48;5;{}m \x1b[0m", c);
  s += "\r\nGrays:   ";
  for (int g = 232; g <= 255; ++g) s += fmt::format("\x1b[48;5;{}m  \x1b[0m", g);
  s += "\r\nRGB:     ";
  // Red falls while blue rises, and green climbs to the middle and back: j=0 gives 255;0;0, j=35
  // gives 130;251;125 and j=71 gives 0;0;255.
  for (int j = 0; j < 72; ++j) {
    const int b = 255 * j / 71;
    const int g2 = 510 * j / 71;
    s += fmt::format("\x1b[48;2;{};{};{}m \x1b[0m", 255 - b, std::min(g2, 510 - g2), b);
  }
  s += "\r\n\r\n";
  // Holds precomposed accents as well as, at the end, base letters followed by combining marks,
  // which reach the dump as zero-width characters.
  s += "Unicode: caf\xc3\xa9 na\xc3\xafve r\xc3\xa9sum\xc3\xa9 \xc2\xb7 "
       "\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac"
       " \xc2\xb7 \xd0\x9a\xd0\xb8\xd1\x80\xd0\xb8\xd0\xbb\xd0\xbb\xd0\xb8\xd1\x86\xd0\xb0 "
       "\xc2\xb7 e\xcc\x81 a\xcc\x88\r\n";
  s += "Wide:    \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xe4\xb8\xad\xe6\x96\x87 "
       "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4 "
       "\xef\xbc\xa1\xef\xbc\xa2\xef\xbc\xa3\r\n";
  s += "Emoji:   \xf0\x9f\x98\x80 \xf0\x9f\x9a\x80 \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd "
       "\xe2\x9d\xa4\xef\xb8\x8f "
       "\xf0\x9f\x87\xb8\xf0\x9f\x87\xaa\r\n";
  s += "Boxes:   "
       "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x80\xe2\x94\xac\xe2\x94\x80\xe2\x94\x80\xe2\x94\x90 "
       "\xe2\x95\xad\xe2\x94\x80\xe2\x94\x80\xe2\x95\xae "
       "\xe2\x96\x81\xe2\x96\x82\xe2\x96\x83\xe2\x96\x84"
       "\xe2\x96\x85\xe2\x96\x86\xe2\x96\x87\xe2\x96\x88 \xe2\x96\x91\xe2\x96\x92\xe2\x96\x93\r\n";
  s += "         "
       "\xe2\x94\x94\xe2\x94\x80\xe2\x94\x80\xe2\x94\xb4\xe2\x94\x80\xe2\x94\x80\xe2\x94\x98 "
       "\xe2\x95\xb0\xe2\x94\x80\xe2\x94\x80\xe2\x95\xaf \xe2\x86\x90 \xe2\x86\x91 \xe2\x86\x92 "
       "\xe2\x86\x93 "
       "\xe2\x9c\x93 \xe2\x9c\x97 \xe2\x9a\x91\r\n";
  s += "Code:    fn main() -> Result<(), Error> { a != b && c <= d }\r\n\r\n";
  // No line break follows the prompt, so the cursor stays after it, at row 17, column 22.
  s += "\x1b[1;32m~/src/marlinth\x1b[0m \x1b[34mmain\x1b[0m $ ";
  return s;
}

// The leading letter keeps kinds apart: indexed 1 is "i1" and dim indexed 1 is "d1". Kinds without
// a case print their enum value, so renumbering ColorKind can change the golden dump.
std::string color_text(const core::CellColor& c) {
  switch (c.kind) {
    case core::ColorKind::Indexed:
      return fmt::format("i{}", c.p0);
    case core::ColorKind::DimIndexed:
      return fmt::format("d{}", c.p0);
    case core::ColorKind::Rgb:
      return fmt::format("#{:02x}{:02x}{:02x}", c.p0, c.p1, c.p2);
    default:
      return fmt::format("k{}", static_cast<int>(c.kind));
  }
}

// Writes only what differs from a plain cell, so an empty result means plain. `dump` relies on
// this to skip cells and joins neighbours whose strings are equal; a property not written here is
// invisible to the golden test.
std::string style_of(const core::Cell& c) {
  std::string s;
  if (!(c.fg == core::CellColor::foreground())) s += " fg=" + color_text(c.fg);
  if (!(c.bg == core::CellColor::background())) s += " bg=" + color_text(c.bg);
  if (c.underline_color) s += " ul=" + color_text(*c.underline_color);
  if (c.attrs) s += fmt::format(" a={}", c.attrs);
  if (c.width != core::CellWidth::Normal) s += fmt::format(" w={}", static_cast<int>(c.width));
  // Code points are written in hex without separators, so U+0301 gives "zw=301". Links are not
  // written out.
  if (c.extra) {
    s += " zw=";
    for (char32_t z : c.extra->zero_width) s += fmt::format("{:x}", static_cast<uint32_t>(z));
  }
  return s;
}

// Each row's text, then its runs of cells that are not plain, one per line.
std::string dump(const core::Screen& s) {
  std::string out =
      fmt::format("title={} cursor={},{} visible={} shape={} first={} history={} modes={:x}\n",
                  s.title.value_or("-"), s.cursor.row, s.cursor.col, s.cursor.visible,
                  static_cast<int>(s.cursor.shape), s.top_line, s.history, s.modes);
  for (std::size_t r = 0; r < s.rows.size(); ++r) {
    const auto& row = s.rows[r];
    out += fmt::format("{:02}|{}{}\n", r, core::row_text(row), row.wrapped ? " (wrapped)" : "");
    std::size_t c = 0;
    // `end` is one past the run and starts at c + 1, so the loop advances even for a single cell.
    // The printed range is inclusive: the bold title word in cells 0 to 7 prints as "0-7".
    while (c < row.cells.size()) {
      const std::string style = style_of(row.cells[c]);
      std::size_t end = c + 1;
      while (end < row.cells.size() && style_of(row.cells[end]) == style) ++end;
      if (!style.empty()) out += fmt::format("   {}-{}{}\n", c, end - 1, style);
      c = end;
    }
  }
  return out;
}

TEST(Snapshot, DemoScreenMatchesItsGoldenDump) {
  // The demo takes 18 rows and its longest line is 95 columns, so at 24 by 100 nothing scrolls off
  // or wraps.
  const auto t = fed(24, 100, demo_bytes());
  const std::string actual = dump(t.snapshot());
  // Binary mode keeps line endings as they are in the file. If it cannot be opened, the golden
  // text is empty and the comparison fails, printing the actual dump.
  std::ifstream in(MARLINTH_SOURCE_DIR "/tests/vt/golden/demo_snapshot.txt", std::ios::binary);
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(actual, golden.str()) << actual;
}

TEST(Snapshot, OffsetBeyondTheScrollbackShowsTheOldestLines) {
  const auto t = fed(3, 10, "a\r\nb\r\nc\r\nd\r\ne");
  // Five lines on three rows leave two in the scrollback, so an offset of 100 is cut to 2.
  const auto s = t.snapshot_at(100);
  EXPECT_EQ(s.scroll_offset, 2u);
  EXPECT_EQ(s.history, 2u);
  EXPECT_EQ(s.top_line, 0u);
  EXPECT_EQ(core::row_text(s.rows[0]), "a");
  // The cursor (row 2 of the live screen) is below the view.
  EXPECT_EQ(s.cursor.row, 4);
  EXPECT_FALSE(s.cursor.visible);
  const auto live = t.snapshot();
  EXPECT_EQ(live.top_line, 2u);
  EXPECT_TRUE(live.cursor.visible);
  EXPECT_EQ(live.cursor.row, 2);
  EXPECT_EQ(live.cursor.col, 1);
}

TEST(Snapshot, HiddenCursorIsNotVisible) {
  EXPECT_FALSE(fed(3, 10, "\x1b[?25l").snapshot().cursor.visible);
  const auto beam = fed(3, 10, "\x1b[5 q").snapshot();
  EXPECT_EQ(beam.cursor.shape, core::CursorShape::Beam);
  EXPECT_TRUE(beam.cursor.blinking);
}

TEST(Snapshot, DefaultCursorFollowsTheSettings) {
  auto t = VtTerminal({3, 10, 0, 0}, TerminalOptions{.cursor_shape = 1});
  EXPECT_EQ(t.snapshot().cursor.shape, core::CursorShape::Underline);
  EXPECT_FALSE(t.snapshot().cursor.blinking);
  t.set_cursor_setting(true);
  EXPECT_TRUE(t.snapshot().cursor.blinking);
  EXPECT_EQ(t.set_appearance(core::default_palette(), 2, std::nullopt), "");
  EXPECT_EQ(t.snapshot().cursor.shape, core::CursorShape::Beam);
  // The program's own style wins over the default.
  FeedOutput out;
  // Style 2 is a steady block, so it overrides both the beam shape and the blinking set above.
  t.feed("\x1b[2 q", out);
  EXPECT_EQ(t.snapshot().cursor.shape, core::CursorShape::Block);
  EXPECT_FALSE(t.snapshot().cursor.blinking);
}

TEST(Snapshot, ChosenLines) {
  const auto t = fed(3, 4, "a\r\nb\r\nc\r\nd\r\ne");  // a b kept in scrollback, c d e on screen
  const std::vector<uint64_t> lines{1, 4, 9};
  // The 7 and 3 come back as history and scroll offset just as given, although the real scrollback
  // holds two lines.
  const auto s = t.snapshot_lines(lines, 7, 3, {{2, 4}});
  ASSERT_EQ(s.rows.size(), 3u);
  EXPECT_EQ(core::row_text(s.rows[0]), "b");
  EXPECT_EQ(core::row_text(s.rows[1]), "e");
  EXPECT_EQ(s.rows[2], core::blank_row(4));  // below the screen
  EXPECT_EQ(s.top_line, 1u);
  EXPECT_EQ(s.history, 7u);
  EXPECT_EQ(s.scroll_offset, 3u);
  EXPECT_EQ(s.hidden, (std::vector<core::LineRange>{{2, 4}}));
  EXPECT_EQ(s.cursor.row, 1);
  EXPECT_TRUE(s.cursor.visible);

  // The cursor's line is not among those chosen, so it is hidden and its row is the live one.
  const auto without_cursor = t.snapshot_lines(std::vector<uint64_t>{0}, 0, 0, {});
  EXPECT_FALSE(without_cursor.cursor.visible);
  EXPECT_EQ(without_cursor.cursor.row, 2);

  const auto empty = t.snapshot_lines({}, 0, 0, {});
  EXPECT_TRUE(empty.rows.empty());
  // With no lines to take it from, the top line is that of the live screen.
  EXPECT_EQ(empty.top_line, 2u);
}

TEST(Snapshot, LinesThatLeftTheScrollbackAreBlank) {
  auto t = VtTerminal({2, 4, 0, 0}, TerminalOptions{.scrollback = 1});
  FeedOutput out;
  t.feed("a\r\nb\r\nc\r\nd", out);  // a has left the one-line scrollback
  const auto s = t.snapshot_lines(std::vector<uint64_t>{0, 1}, 0, 0, {});
  EXPECT_EQ(s.rows[0], core::blank_row(4));
  EXPECT_EQ(core::row_text(s.rows[1]), "b");
}

TEST(Snapshot, ColourChangesInSlotOrder) {
  // The background is set before palette entry 1, yet the palette entry comes first in the
  // snapshot.
  const auto s = fed(3, 10, "\x1b]11;rgb:10/20/30\x07\x1b]4;1;rgb:01/02/03\x07").snapshot();
  ASSERT_EQ(s.colors.size(), 2u);
  EXPECT_EQ(s.colors[0], (core::ColorChange{core::CellColor::indexed(1), 1, 2, 3}));
  EXPECT_EQ(s.colors[1], (core::ColorChange{core::CellColor::background(), 0x10, 0x20, 0x30}));
}

TEST(Snapshot, CellsCarryTheirExtrasAndWidths) {
  // Cells in order: e with its accent, x, a wide character over two cells, then the linked L in
  // cell 4.
  const auto s =
      fed(3, 10, "e\xcc\x81x\xe4\xb8\x80\x1b]8;id=k;http://a/\x07L\x1b]8;;\x07").snapshot();
  const auto& row = s.rows[0].cells;
  ASSERT_TRUE(row[0].extra);
  EXPECT_EQ(row[0].extra->zero_width, std::vector<char32_t>{U'\u0301'});
  EXPECT_FALSE(row[1].extra);
  EXPECT_EQ(row[2].width, core::CellWidth::Wide);
  EXPECT_EQ(row[3].width, core::CellWidth::Spacer);
  ASSERT_TRUE(row[4].extra);
  ASSERT_TRUE(row[4].extra->link);
  EXPECT_EQ(row[4].extra->link->uri, "http://a/");
  EXPECT_EQ(row[4].extra->link->id, "k");
}

TEST(Snapshot, ModesMapToScreenBits) {
  // The kitty flags are pushed after the switch because that protocol keeps a separate stack for
  // each screen. Their value 5 is 1 + 4, disambiguate and alternate keys. Auto wrap, alternate
  // scroll and urgency hints are expected without being requested: they are on by default.
  const auto s = fed(3, 10, "\x1b[?1049h\x1b[?2004h\x1b[?1002h\x1b[>5u\x1b[20h").snapshot();
  EXPECT_EQ(s.modes, core::mode::kAlternateScreen | core::mode::kBracketedPaste |
                         core::mode::kMouseDrag | core::mode::kAutoWrap |
                         core::mode::kAlternateScroll | core::mode::kUrgencyHints |
                         core::mode::kNewLine | core::mode::kKittyDisambiguate |
                         core::mode::kKittyAlternateKeys);
}

TEST(Snapshot, ScreenReverseVideoTradesTheDefaultColours) {
  auto t = fed(2, 4, "a\x1b[31mb\x1b[44mc");
  FeedOutput out;
  // The mode is set after the text was written, so existing cells must change too. Only default
  // colours trade places: b keeps its red foreground and c its blue background.
  t.feed("\x1b[?5h", out);
  const auto reversed = t.snapshot();
  const auto& row = reversed.rows[0].cells;
  EXPECT_EQ(row[0].fg, core::CellColor::background());
  EXPECT_EQ(row[0].bg, core::CellColor::foreground());
  EXPECT_EQ(row[1].fg, core::CellColor::indexed(1));
  EXPECT_EQ(row[1].bg, core::CellColor::foreground());
  EXPECT_EQ(row[2].bg, core::CellColor::indexed(4));
  EXPECT_EQ(reversed.rows[1].cells[3].bg, core::CellColor::foreground()) << "blank cells too";
  t.feed("\x1b[?5l", out);
  EXPECT_EQ(t.snapshot().rows[0].cells[0].fg, core::CellColor::foreground());
}

TEST(Snapshot, WrappedRowsAreMarked) {
  const auto s = fed(3, 4, "abcdef").snapshot();
  // The mark belongs to the row that continues, "abcd", not to the row holding the rest.
  EXPECT_TRUE(s.rows[0].wrapped);
  EXPECT_FALSE(s.rows[1].wrapped);
}

}  // namespace
}  // namespace marlinth::vt
