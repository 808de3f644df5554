// Edits on either half of a wide character: ICH, DCH, ECH, EL, insert mode
// and printing, at the first, middle and last columns of a 10-column row of
// letters, with and without auto-wrap. Where xterm agrees the differential
// suite compares the same edits with it; the rows marked below are where the
// engine departs from xterm on purpose.

#include <gtest/gtest.h>

#include <string>

#include "support/case_name.hpp"
#include "support/vt_diff/dump.hpp"

namespace marlinth::vt::engine {
namespace {

using test_support::PrintTo;

struct WideEditCase {
  const char* name;
  int col;   // where the wide character goes over "abcdefghij"
  int half;  // the cursor on its left (0) or right (1) half
  std::string op;
  bool wrap;
  std::string screen;
  int cursor_row;
  int cursor_col;
};

const WideEditCase kWideEdits[] = {
    {"ICH on the left half shifts the wide character", 4, 0, "\x1b[@", true, "abcd \u6f22ghi", 0,
     4},
    {"ICH on the right half erases the wide character", 4, 1, "\x1b[@", true, "abcd   ghi", 0, 5},
    {"ICH on the right half at the first columns", 0, 1, "\x1b[2@", true, "    cdefgh", 0, 1},
    // xterm shows the left half that is pushed to the last column.
    {"ICH pushing half a wide character past the margin blanks it", 8, 0, "\x1b[@", true,
     "abcdefgh", 0, 8},
    {"ICH on the right half at the last column", 8, 1, "\x1b[@", true, "abcdefgh", 0, 9},
    {"insert mode on the left half", 4, 0, "\x1b[4hZ", true, "abcdZ\u6f22ghi", 0, 5},
    {"insert mode on the right half erases the wide character", 4, 1, "\x1b[4hZ", true,
     "abcd Z ghi", 0, 6},
    {"insert mode with a wide character on the right half", 4, 1, "\x1b[4h\u5b57", true,
     "abcd \u5b57 gh", 0, 7},
    {"insert mode pushing half a wide character past the margin blanks it", 8, 0, "\x1b[4hZ", true,
     "abcdefghZ", 0, 9},
    {"DCH on the left half", 4, 0, "\x1b[P", true, "abcd ghij", 0, 4},
    {"DCH on the right half", 4, 1, "\x1b[P", true, "abcd ghij", 0, 5},
    // xterm loses the last column's character here.
    {"DCH of a wide character near the end keeps the last column", 7, 0, "\x1b[2P", true,
     "abcdefgj", 0, 7},
    {"ECH on the left half", 4, 0, "\x1b[X", true, "abcd  ghij", 0, 4},
    {"ECH on the right half", 4, 1, "\x1b[X", true, "abcd  ghij", 0, 5},
    {"EL on the left half", 4, 0, "\x1b[K", true, "abcd", 0, 4},
    {"EL on the right half", 4, 1, "\x1b[K", true, "abcd", 0, 5},
    {"EL 1 on the left half", 4, 0, "\x1b[1K", true, "      ghij", 0, 4},
    {"EL 1 on the right half", 4, 1, "\x1b[1K", true, "      ghij", 0, 5},
    {"a narrow character on the left half", 4, 0, "Z", true, "abcdZ ghij", 0, 5},
    {"a narrow character on the right half", 4, 1, "Z", true, "abcd Zghij", 0, 6},
    {"a wide character one column into a wide one", 4, 1, "\u5b57", true, "abcd \u5b57hij", 0, 7},
    // xterm leaves the wide character the new one wraps away from; the
    // engine blanks the column it skips, as padding of the wrapped line.
    {"a wide character on the right half at the last column wraps", 8, 1, "\u5b57", true,
     "abcdefgh\n\u5b57", 1, 2},
    {"a wide character on the right half at the last column without auto-wrap", 8, 1, "\u5b57",
     false, "abcdefgh\u6f22", 0, 9},
    {"REP on the right half", 4, 1, "Z\x1b[b", true, "abcd ZZhij", 0, 7},
};

// Every wide character keeps its right half and every right half its wide
// character, whatever the edit.
void expect_whole_wide_characters(const Terminal& t) {
  for (int r = 0; r < t.rows().value; ++r) {
    const Row& row = t.grid().row(r);
    for (std::size_t c = 0; c < row.size(); ++c) {
      const CellWidth width = row[c].width();
      if (width == CellWidth::Wide) {
        EXPECT_TRUE(c + 1 < row.size() && row[c + 1].width() == CellWidth::Spacer)
            << "row " << r << " column " << c;
      }
      if (width == CellWidth::Spacer) {
        EXPECT_TRUE(c > 0 && row[c - 1].width() == CellWidth::Wide)
            << "row " << r << " column " << c;
      }
    }
  }
}

class WideEdit : public ::testing::TestWithParam<WideEditCase> {};

TEST_P(WideEdit, Dump) {
  const WideEditCase& c = GetParam();
  Terminal t(RowCount{3}, ColumnCount{10});
  t.feed(std::string(c.wrap ? "" : "\x1b[?7l") + "abcdefghij\x1b[1;" + std::to_string(c.col + 1) +
         "H\u6f22\x1b[1;" + std::to_string(c.col + 1 + c.half) + "H" + c.op);
  EXPECT_EQ(testing::screen_text(t), c.screen);
  EXPECT_EQ(t.cursor().row.value, c.cursor_row);
  EXPECT_EQ(t.cursor().col.value, c.cursor_col);
  expect_whole_wide_characters(t);
}

INSTANTIATE_TEST_SUITE_P(Cases, WideEdit, ::testing::ValuesIn(kWideEdits),
                         test_support::CaseName());

}  // namespace
}  // namespace marlinth::vt::engine
