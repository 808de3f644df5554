// Scrollback and absolute line numbers, the packed form of history rows,
// and resizing with reflow.

#include <gtest/gtest.h>

#include "support/vt_diff/dump.hpp"
#include "vt/engine/packed_row.hpp"

namespace marlinth::vt::engine {
namespace {

// Both ends are included. Each line ends in a line break, so the cursor is left on an empty line
// below the last one, and that line takes up a row too.
std::string lines(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += "line" + std::to_string(i) + "\r\n";
  return out;
}

TEST(History, LinesLeavingTheTopAreCountedAndKept) {
  Terminal t(RowCount{3}, ColumnCount{10});
  t.feed(lines(1, 5));
  // Five lines and the empty cursor line: three left the top.
  EXPECT_EQ(t.top_line().value, 3u);
  // The top line's number counts all lines that have left the screen, while history counts those
  // still kept. The two are equal only until lines are dropped or erased.
  EXPECT_EQ(t.history(), 3u);
  EXPECT_EQ(testing::all_text(t), "line1\nline2\nline3\nline4\nline5");
  Row row;
  ASSERT_TRUE(t.read_line(ScreenLine{-3}, row));
  EXPECT_EQ(testing::row_text(row), "line1");
  // Lines run from -history to rows - 1, here -3 to 2, and a read outside that range returns
  // false.
  EXPECT_FALSE(t.read_line(ScreenLine{-4}, row));
  EXPECT_FALSE(t.read_line(ScreenLine{3}, row));
}

TEST(History, LimitDropsTheOldestAndCanChange) {
  TerminalOptions options;
  options.scrollback = 2;
  Terminal t(RowCount{2}, ColumnCount{10}, options);
  t.feed(lines(1, 6));
  // Six lines and the cursor's line on two rows push five off the top. The limit of two keeps
  // line4 and line5, and line6 is still on the screen.
  EXPECT_EQ(t.top_line().value, 5u);
  EXPECT_EQ(t.history(), 2u);
  EXPECT_EQ(testing::all_text(t), "line4\nline5\nline6");
  options.scrollback = 1;
  // A lower limit drops the oldest lines at once. Raising it later does not bring line4 back, it
  // only makes room for new lines.
  t.set_options(options);
  EXPECT_EQ(testing::all_text(t), "line5\nline6");
  options.scrollback = 100;
  t.set_options(options);
  t.feed(lines(7, 8));
  EXPECT_EQ(testing::all_text(t), "line5\nline6\nline7\nline8");
  EXPECT_EQ(t.top_line().value, 7u);
}

// Lines that scroll out of a region starting below the first row are discarded, so neither the
// history nor the top line's number may move.
TEST(History, RegionsBelowTheTopAndTheAlternateScreenKeepNoHistory) {
  Terminal t(RowCount{4}, ColumnCount{10});
  t.feed("\x1b[2;4r\x1b[4;1H" + lines(1, 5));
  EXPECT_EQ(t.history(), 0u);
  EXPECT_EQ(t.top_line().value, 0u);
  t.feed("\x1b[r\x1b[?1049h" + lines(1, 6));
  EXPECT_EQ(t.history(), 0u);
  // The alternate grid counts its own lines.
  EXPECT_EQ(t.top_line().value, 3u);
  EXPECT_EQ(t.normal_grid().top_line().value, 0u);
}

TEST(History, EraseScrollbackKeepsTheCount) {
  Terminal t(RowCount{2}, ColumnCount{10});
  t.feed(lines(1, 4));
  t.feed("\x1b[3J");
  EXPECT_EQ(t.history(), 0u);
  // Four lines and the cursor's line on two rows put the top at 3. Erasing the scrollback must not
  // lower it, or later lines would get numbers already used.
  EXPECT_EQ(t.top_line().value, 3u);
}

TEST(History, PackedRowsRoundTrip) {
  Terminal t(RowCount{3}, ColumnCount{12});
  // One row with the things packing must keep: an RGB colour, a curly underline with its own
  // colour, a wide character, a linked letter with a combining mark, and a last blank whose blue
  // background keeps it from being dropped as an empty cell.
  t.feed(
      "\x1b[1;38;2;1;2;3;4:3;58;5;9mA\x1b[m\u4e2d\x1b]8;;u\x1b\\e\u0301\x1b]8;;\x1b\\ \x1b[44m "
      "\x1b[m");
  const Row& row = t.grid().row(0);
  std::string packed;
  pack_row(row, packed);
  Row back;
  unpack_row(packed, 12, back);
  EXPECT_EQ(back, row);
  // A plain row of text costs little more than its text.
  Row plain(80);
  for (std::size_t c = 0; c < 70; ++c) plain[c].ch = U'a' + static_cast<char32_t>(c % 26);
  pack_row(plain, packed);
  // Seventy letters leave at most ten bytes for everything else, including the ten blank cells at
  // the end.
  EXPECT_LE(packed.size(), 80u);
}

TEST(History, PackedRowsRoundTripWhereverTheTextChanges) {
  // Plain text is packed several cells at a time: a change of attributes, a
  // wide, accented or combined character at any offset must still split it.
  const std::string breaks[] = {"\x1b[31mx\x1b[m", "\u4e2d", "\u00e9", "e\u0301",
                                "\x1b]8;;u\x1b\\x\x1b]8;;\x1b\\"};
  for (const auto& b : breaks) {
    for (std::size_t offset = 0; offset < 9; ++offset) {
      Terminal t(RowCount{3}, ColumnCount{40});
      // The offset moves the first break along the row, and the bold text after eight plain cells
      // makes another. The longest row takes 8 + 2 + 8 + 10 = 28 cells, so nothing wraps at 40
      // columns.
      t.feed(std::string("abcdefghi").substr(0, offset) + b + "jklmnopq\x1b[1mrstuvwxyz0\x1b[m");
      const Row& row = t.grid().row(0);
      std::string packed;
      pack_row(row, packed);
      Row back;
      unpack_row(packed, 40, back);
      EXPECT_EQ(back, row) << b << " at " << offset;
    }
  }
}

TEST(Reflow, NarrowingWrapsAndWideningJoins) {
  Terminal t(RowCount{4}, ColumnCount{10});
  t.feed("0123456789abcdef\r\nxy");
  EXPECT_EQ(testing::screen_text(t), "0123456789\nabcdef\nxy");
  t.resize(RowCount{4}, ColumnCount{5});
  EXPECT_EQ(testing::all_text(t), "01234\n56789\nabcde\nf\nxy");
  // Five lines on four rows leave one in the history, and the cursor stays right after the y.
  EXPECT_EQ(t.cursor().row.value, 3);
  EXPECT_EQ(t.cursor().col.value, 2);
  t.resize(RowCount{4}, ColumnCount{20});
  // Only breaks made by wrapping are joined. The line break the program wrote before xy stays.
  EXPECT_EQ(testing::all_text(t), "0123456789abcdef\nxy");
  EXPECT_EQ(t.cursor().row.value, 1);
  EXPECT_EQ(t.cursor().col.value, 2);
  EXPECT_EQ(t.history(), 0u);
}

TEST(Reflow, NarrowingKeepsTheOldestLineNumber) {
  TerminalOptions options;
  options.scrollback = 100;
  Terminal t(RowCount{3}, ColumnCount{10}, options);
  t.feed(lines(1, 5));  // three lines in history
  // The number of the oldest line kept. Narrowing splits lines and pushes more rows into the
  // history, so the top and the history must grow by the same amount.
  const uint64_t oldest = t.top_line().value - t.history();
  t.resize(RowCount{3}, ColumnCount{4});
  EXPECT_EQ(t.top_line().value - t.history(), oldest);
  EXPECT_EQ(testing::all_text(t), "line\n1\nline\n2\nline\n3\nline\n4\nline\n5");
  Row row;
  ASSERT_TRUE(t.read_line(ScreenLine{-static_cast<int64_t>(t.history())}, row));
  // The oldest row is the first half of line1, and the flag says that the next row continues it.
  // Widening needs this to join them again.
  EXPECT_TRUE(row.wrapped());
}

struct ReflowSize {
  int rows;
  int cols;
};

// Lines that come back from the scrollback (a wider or a taller window) take
// numbers above the old top: neither the top nor the oldest line's number
// ever goes back, and the text is the same.
TEST(Reflow, LineNumbersNeverGoBack) {
  // Applied in turn to the same terminal, so each size starts from the layout the last one left.
  const std::vector<ReflowSize> kReflowSizes = {{3, 4},  {3, 20}, {8, 20},  {2, 3},  {2, 40},
                                                {12, 6}, {1, 1},  {20, 80}, {3, 10}, {5, 7}};
  TerminalOptions options;
  // At one column the text needs 9 * 5 + 6 = 51 rows, well within the limit, so no size may lose
  // text.
  options.scrollback = 100;
  Terminal t(RowCount{3}, ColumnCount{10}, options);
  t.feed(lines(1, 9) + "prompt");
  const std::string text = testing::all_text(t);
  uint64_t top = t.top_line().value;
  uint64_t oldest = top - t.history();
  for (const ReflowSize& size : kReflowSizes) {
    t.resize(RowCount{size.rows}, ColumnCount{size.cols});
    const std::string at = std::to_string(size.rows) + "x" + std::to_string(size.cols);
    EXPECT_GE(t.top_line().value, top) << at;
    EXPECT_GE(t.top_line().value - t.history(), oldest) << at;
    top = t.top_line().value;
    oldest = top - t.history();
    std::string joined = testing::all_text(t);
    // Wrapped rows are separated by line breaks too, so their number depends on the width and only
    // the characters can be compared.
    std::erase(joined, '\n');
    std::string expected = text;
    std::erase(expected, '\n');
    EXPECT_EQ(joined, expected) << at;
  }
}

TEST(Reflow, WideCharactersDoNotSplit) {
  Terminal t(RowCount{3}, ColumnCount{6});
  t.feed("ab\u4e2d\u4e2d");
  t.resize(RowCount{3}, ColumnCount{3});
  EXPECT_EQ(testing::all_text(t), "ab\n\u4e2d\n\u4e2d");
  Row row;
  ASSERT_TRUE(t.read_line(ScreenLine{-static_cast<int64_t>(t.history())}, row));
  // One cell is left after ab, too narrow for the two-cell character. The character moves to the
  // next row and a spacer fills the gap, marking it as no part of the text.
  EXPECT_EQ(row[2].width(), CellWidth::LeadingSpacer);
}

TEST(Reflow, HeightChangesMoveLinesThroughTheScrollback) {
  Terminal t(RowCount{4}, ColumnCount{10});
  t.feed("a\r\nb\r\nc\r\nd");
  t.resize(RowCount{2}, ColumnCount{10});
  EXPECT_EQ(testing::screen_text(t), "c\nd");
  // The lines above the cursor go into the history, so the cursor stays on d.
  EXPECT_EQ(t.history(), 2u);
  EXPECT_EQ(t.cursor().row.value, 1);
  const uint64_t top = t.top_line().value;
  t.resize(RowCount{4}, ColumnCount{10});
  EXPECT_EQ(testing::screen_text(t), "a\nb\nc\nd");
  EXPECT_EQ(t.history(), 0u);
  EXPECT_EQ(t.cursor().row.value, 3);
  // The lines back from the scrollback are numbered from the old top on.
  EXPECT_EQ(t.top_line().value, top);
}

TEST(Reflow, AlternateScreenIsCutNotReflowed) {
  Terminal t(RowCount{3}, ColumnCount{10});
  t.feed("normal text here\x1b[?1049h\x1b[Halt screen!");
  t.resize(RowCount{3}, ColumnCount{5});
  // The columns past the fifth are lost here: the cut-off half of the first row does not move down
  // to the next one.
  EXPECT_EQ(testing::screen_text(t), "alt s\n!");
  t.feed("\x1b[?1049l");
  // The hidden normal screen was reflowed in the meantime, and its saved cursor with it. Sixteen
  // characters make four rows of five columns, one goes to the history, and the cursor comes back
  // after the e on the last row.
  EXPECT_EQ(testing::all_text(t), "norma\nl tex\nt her\ne");
  EXPECT_EQ(t.cursor().row.value, 2);
  EXPECT_EQ(t.cursor().col.value, 1);
}

TEST(Reflow, ZeroSizesCountAsOne) {
  Terminal t(RowCount{0}, ColumnCount{0});
  EXPECT_EQ(t.rows().value, 1);
  EXPECT_EQ(t.cols().value, 1);
  t.feed("abc\u4e2d");
  t.resize(RowCount{0}, ColumnCount{-5});
  EXPECT_EQ(t.cols().value, 1);
  // With a single column 0 is the only place for the cursor, even after a two-cell character that
  // cannot fit.
  EXPECT_EQ(t.cursor().col.value, 0);
}

}  // namespace
}  // namespace marlinth::vt::engine
