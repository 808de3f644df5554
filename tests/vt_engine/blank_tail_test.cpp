// Rows skip blanking cells they know to be blank already (erasing to the end
// of a row, recycling scrolled-off rows): every way of writing a cell must
// leave that knowledge true, or text would be lost from the screen and the
// scrollback.

#include <gtest/gtest.h>

#include <string>

#include "support/vt_diff/dump.hpp"
#include "vt/engine/packed_row.hpp"
#include "vt_engine/same_lines.hpp"

namespace marlinth::vt::engine {
namespace {

// One past the last cell that is not a default blank, found cell by cell.
std::size_t scanned_used_length(const Row& row) {
  std::size_t n = row.size();
  while (n > 0 && row[n - 1] == Cell{}) --n;
  return n;
}

void expect_used_lengths_true(const Terminal& t, const std::string& after) {
  for (int r = 0; r < t.rows().value; ++r) {
    const Row& row = t.grid().row(r);
    EXPECT_EQ(row.used_length(), scanned_used_length(row))
        << "row " << r << " after " << after << ": " << testing::row_text(row);
  }
}

TEST(BlankTail, ErasedRowsKeepWhatIsWrittenAfterwards) {
  struct Step {
    const char* input;
    const char* screen;
  };
  const Step steps[] = {
      {"abcdef\x1b[3G\x1b[K", "ab"},
      // Erasing with a colour makes the tail not blank; erasing it again
      // with the default blanks it once more.
      {"\x1b[44m\x1b[K\x1b[m", "ab"},
      {"\x1b[1G\x1b[K", ""},
      {"xy\x1b[10Gz", "xy       z"},
      {"\x1b[5G\x1b[K", "xy"},
      // Cells written through an edit or a mark past the row's old end.
      {"\x1b[12G\x1b[2@q", "xy         q"},
      {"\x1b[14Ge\u0301", "xy         q e\u0301"},
      {"\x1b[1G\x1b[P", "y         q e\u0301"},
      {"\x1b[16G\u4e2d", "y         q e\u0301  \u4e2d"},
      {"\x1b[1G\x1b[2K", ""},
      {"\x1b[8G\x1b[41m\x1b[3X\x1b[m\x1b[1Gk", "k"},
      {"\x1b[8G\x1b[1K", ""},
  };
  Terminal t(RowCount{3}, ColumnCount{20});
  std::string fed;
  for (const Step& step : steps) {
    t.feed(step.input);
    fed += step.input;
    EXPECT_EQ(testing::row_text(t.grid().row(0)), step.screen) << "after " << fed;
    expect_used_lengths_true(t, fed);
  }
}

// Coloured output as compilers and listings write it (an erase after every
// colour change), with scrolling, regions, the alternate screen and resizes
// in between: fed whole and byte by byte, which take different paths, the
// screen and the scrollback come out the same, and each row's used length is
// what a cell by cell scan finds.
TEST(BlankTail, ColouredOutputKeepsEveryCellThroughScrollingAndResizes) {
  const char* const pieces[] = {"\x1b[01;31m\x1b[Kerror\x1b[m\x1b[K: ",
                                "\x1b[35m\x1b[Kfile.c\x1b[m\x1b[K\r\n",
                                "\x1b[44m\x1b[K\x1b[m",
                                "plain text running past the margin\r\n",
                                "\x1b[2;3r\x1b[3;1H\n\n\x1b[r",
                                "\u4e2d\u6587\x1b[K",
                                "\x1b[?1049hon the alternate\r\n\x1b[?1049l",
                                "\x1b[4;1H\x1b[2L\x1b[M",
                                "e\u0301\u0302\x1b[K\r\n",
                                "\x1b[1;44m  \x1b[0m\x1b[J"};
  std::string input;
  for (int round = 0; round < 7; ++round) {
    for (std::size_t k = 0; k < std::size(pieces); ++k)
      input += pieces[(k * 3 + round) % std::size(pieces)];
  }
  TerminalOptions options;
  options.scrollback = 100;
  Terminal whole(RowCount{5}, ColumnCount{16}, options);
  Terminal split(RowCount{5}, ColumnCount{16}, options);
  const std::size_t half = input.size() / 2;
  whole.feed(std::string_view(input).substr(0, half));
  for (char b : input.substr(0, half)) split.feed(std::string_view(&b, 1));
  expect_used_lengths_true(whole, "the first half");
  whole.resize(RowCount{6}, ColumnCount{11});
  split.resize(RowCount{6}, ColumnCount{11});
  expect_used_lengths_true(whole, "narrowing");
  whole.feed(std::string_view(input).substr(half));
  for (char b : input.substr(half)) split.feed(std::string_view(&b, 1));
  expect_used_lengths_true(whole, "all of it");
  whole.resize(RowCount{5}, ColumnCount{23});
  split.resize(RowCount{5}, ColumnCount{23});
  expect_used_lengths_true(whole, "widening");
  testing::expect_same_lines(whole, split);
  for (auto line = -static_cast<int64_t>(whole.history()); line < whole.rows().value; ++line) {
    Row row;
    ASSERT_TRUE(whole.read_line(ScreenLine{line}, row));
    EXPECT_EQ(row.used_length(), scanned_used_length(row)) << "line " << line;
  }
}

TEST(BlankTail, UnpackedAndResizedRowsKnowTheirUsedLength) {
  Terminal t(RowCount{2}, ColumnCount{12});
  t.feed("\x1b[42mgreen\x1b[m  \x1b[4mu\x1b[m");
  std::string packed;
  pack_row(t.grid().row(0), packed);
  Row back;
  unpack_row(packed, 12, back);
  EXPECT_EQ(back.used_length(), scanned_used_length(back));
  EXPECT_EQ(back.used_length(), 8u);
  // Growing with a coloured fill, then blanking all of it.
  back.resize(16, blank_cell(Color::named(4)));
  EXPECT_EQ(back.used_length(), 16u);
  back.fill(3, 16, Cell{});
  EXPECT_EQ(back.used_length(), 3u);
  back.resize(2, Cell{});
  EXPECT_EQ(back.used_length(), scanned_used_length(back));
  back.resize(12, Cell{});
  back.reset(Cell{});
  EXPECT_EQ(back.used_length(), 0u);
  back[7].ch = U'x';
  EXPECT_EQ(back.used_length(), 8u);
}

}  // namespace
}  // namespace marlinth::vt::engine
