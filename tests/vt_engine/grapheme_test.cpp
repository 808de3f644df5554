// Character widths and, under mode 2027, grapheme clusters: what cells a
// string takes.

#include <gtest/gtest.h>

#include "support/vt_diff/dump.hpp"

namespace marlinth::vt::engine {
namespace {

// The input is written from column 0 on a row wide enough to hold it, so the cursor's column
// afterwards is the number of cells the text took.
struct WidthCase {
  const char* name;
  std::string input;
  int cursor_col_legacy;     // without mode 2027
  int cursor_col_clustered;  // with mode 2027
};

// Without the mode each character counts by itself: the family is three emoji of two cells, 6 in
// all, and its joiners add nothing. With it the whole sequence is one cluster of two cells. The
// emoji selector widens the heart from 1 to 2 only under the mode. A joiner with nothing before it
// takes a cell of its own there, so the x after it ends at column 2.
const WidthCase kWidthCases[] = {
    {"ascii", "ab", 2, 2},
    {"combining accent", "e\u0301", 1, 1},
    {"cjk", "\u4e2d\u6587", 4, 4},
    {"emoji with skin tone", "\U0001F44D\U0001F3FD", 4, 2},
    {"zwj family", "\U0001F468\u200D\U0001F469\u200D\U0001F467", 6, 2},
    {"heart with emoji selector", "\u2764\uFE0F", 1, 2},
    {"flag", "\U0001F1EB\U0001F1F7", 2, 2},
    {"hangul jamo", "\u1100\u1161\u11A8", 2, 2},
    {"zero width joiner alone at the start", "\u200Dx", 1, 2},
};

TEST(Graphemes, CursorAdvance) {
  for (const auto& c : kWidthCases) {
    Terminal legacy(RowCount{2}, ColumnCount{20});
    legacy.feed(c.input);
    EXPECT_EQ(legacy.cursor().col.value, c.cursor_col_legacy) << c.name;
    Terminal clustered(RowCount{2}, ColumnCount{20});
    clustered.feed("\x1b[?2027h" + c.input);
    EXPECT_EQ(clustered.cursor().col.value, c.cursor_col_clustered) << c.name;
    // The text reads back whole either way.
    EXPECT_EQ(testing::screen_text(clustered), c.input.starts_with("\u200D") ? "\u200Dx" : c.input)
        << c.name;
  }
}

TEST(Graphemes, ClusterKeepsItsCharactersInOneCell) {
  Terminal t(RowCount{2}, ColumnCount{20});
  t.feed("\x1b[?2027h\U0001F468\u200D\U0001F469x");
  const Row& row = t.grid().row(0);
  EXPECT_EQ(row[0].ch, U'\U0001F468');
  EXPECT_EQ(row[0].width(), CellWidth::Wide);
  // The rest of the cluster, joiner included, hangs on the first cell as zero-width characters.
  // The wide emoji covers cells 0 and 1, which puts the x in cell 2.
  EXPECT_EQ(row.zero_width(0), std::u32string(U"\u200D\U0001F469"));
  EXPECT_EQ(row[2].ch, U'x');
}

TEST(Graphemes, ModeTriStateAndFullReset) {
  Terminal t(RowCount{2}, ColumnCount{20});
  EXPECT_EQ(t.grapheme_mode(), GraphemeMode::Untouched);
  t.feed("\x1b[?2027h");
  EXPECT_EQ(t.grapheme_mode(), GraphemeMode::Set);
  EXPECT_TRUE(t.modes() & mode::kGraphemeClustering);
  t.feed("\x1b[?2027l");
  EXPECT_EQ(t.grapheme_mode(), GraphemeMode::Reset);
  EXPECT_FALSE(t.modes() & mode::kGraphemeClustering);
  // A full reset makes the mode Untouched again, and then this setting decides: clustering is on
  // while command output is running and off otherwise. That is why Untouched has to be told apart
  // from Reset, which records that a program turned the mode off.
  t.set_command_output_running(true);
  // The literal is split because a hex escape takes every hex digit that follows, and c is one:
  // written together it would be a single escape, not ESC and a c.
  t.feed(
      "\x1b"
      "c");
  EXPECT_EQ(t.grapheme_mode(), GraphemeMode::Untouched);
  EXPECT_TRUE(t.modes() & mode::kGraphemeClustering);
  t.set_command_output_running(false);
  t.feed(
      "\x1b"
      "c");
  EXPECT_FALSE(t.modes() & mode::kGraphemeClustering);
}

// A thousand marks arrive for one cell and only the limit is stored, so a stream of marks cannot
// make a cell grow without end.
TEST(Graphemes, CombiningMarksAreBounded) {
  Terminal t(RowCount{2}, ColumnCount{20});
  std::string input = "a";
  for (int i = 0; i < 1000; ++i) input += "\u0301";
  t.feed(input);
  EXPECT_EQ(t.grid().row(0).zero_width(0).size(), kMaxZeroWidthPerCell);
}

}  // namespace
}  // namespace marlinth::vt::engine
