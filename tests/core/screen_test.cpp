/*
 * Checks how rows and screens turn into text, what a blank screen holds, when cells and colours
 * are equal, and how placeholder cells turn into references to parts of an image. Most rows start
 * from text_row and then have single cells overwritten. The placeholder tests depend on cell
 * order, since a cell with missing numbers takes them from the cell to its left.
 */
#include "core/screen.hpp"

#include <gtest/gtest.h>

#include "base/unicode.hpp"
#include "screen_builders.hpp"

namespace marlinth::core {
namespace {

using testing::text_row;

Cell with_marks(char32_t ch, std::vector<char32_t> zero_width) {
  Cell cell;
  cell.ch = ch;
  cell.extra = CellExtra{std::move(zero_width), std::nullopt};
  return cell;
}

TEST(RowText, Table) {
  Row tab = text_row("a\tb", 10);
  Row accent = text_row("", 4);
  accent.cells[0] = with_marks(U'e', {U'\u0301'});
  accent.cells[1] = with_marks(kPlaceholderChar, {U'\u0301'});
  accent.cells[2].ch = U'x';
  Row wide = text_row("\u4e2d?", 5);
  wide.cells[0].width = CellWidth::Wide;
  wide.cells[1] = Cell{};
  wide.cells[1].width = CellWidth::Spacer;
  wide.cells[1].ch = U'?';  // a spacer's character is not shown
  wide.cells[2].ch = U'z';
  Row leading = text_row("ab", 3);
  leading.cells[2].width = CellWidth::LeadingSpacer;
  leading.cells[2].ch = U'q';

  // A tab and a placeholder each read as one space, and the placeholder's mark is left out. Both
  // kinds of spacer add nothing, so the "?" and "q" put into them must not appear. Trailing blanks
  // are cut, the tab in "end" included, but a no-break space stays.
  const std::pair<Row, std::string_view> cases[] = {
      {text_row("", 80), ""},
      {tab, "a b"},
      {accent, "e\u0301 x"},
      {wide, "\u4e2dz"},
      {text_row("nbsp\u00a0", 8), "nbsp\u00a0"},
      {text_row("end\t", 6), "end"},
      {leading, "ab"},
  };
  for (const auto& [row, text] : cases) EXPECT_EQ(row_text(row), text);
}

TEST(ScreenText, DropsOnlyTrailingEmptyRows) {
  Screen s = testing::text_screen({"x", "", "y", "", ""}, 10);
  // Each row kept ends in a newline, and the empty row between "x" and "y" stays so that later
  // text keeps its place.
  EXPECT_EQ(screen_text(s), "x\n\ny\n");
  EXPECT_EQ(screen_text(blank_screen({24, 80, 0, 0})), "");
}

TEST(BlankScreen, IsTheStartOfEveryReconstruction) {
  const Screen s = blank_screen({3, 4, 9, 18});
  ASSERT_EQ(s.rows.size(), 3u);
  for (const auto& row : s.rows) {
    ASSERT_EQ(row.cells.size(), 4u);
    EXPECT_FALSE(row.wrapped);
    EXPECT_EQ(row.cells[0], Cell{});
  }
  EXPECT_EQ(s.cursor, ScreenCursor{});
  EXPECT_TRUE(s.cursor.visible);
  EXPECT_EQ(s.size, (base::TermSize{3, 4, 9, 18}));
  EXPECT_EQ(Cell{}.ch, U' ');
  EXPECT_EQ(Cell{}.fg, CellColor::foreground());
}

TEST(CellEquality, IgnoresUnusedPayloadAndComparesExtras) {
  EXPECT_EQ(CellColor::of(ColorKind::Foreground), (CellColor{ColorKind::Foreground, 1, 2, 3}));
  EXPECT_NE(CellColor::indexed(1), CellColor::indexed(2));
  EXPECT_EQ(CellColor::indexed(1), (CellColor{ColorKind::Indexed, 1, 9, 9}));
  EXPECT_NE(CellColor::rgb(1, 2, 3), CellColor::rgb(1, 2, 4));
  Cell a = with_marks(U'e', {U'\u0301'});
  Cell b = a;  // deep copy
  EXPECT_EQ(a, b);
  // If the copy shared its extra with the original, this link would show up in both cells and they
  // would still be equal.
  b.extra->link = Hyperlink{"id", "https://x"};
  EXPECT_NE(a, b);
  EXPECT_NE(a, Cell{});
  Cell c;
  c.underline_color = CellColor::indexed(3);
  EXPECT_NE(c, Cell{});
}

// Placeholder cell with fg `fg` and the diacritics for the given numbers.
Cell placeholder(CellColor fg, std::vector<uint32_t> numbers) {
  // The numbers are, in order, image row, image column and the high byte of the image id. Each one
  // is written as the mark at that index in the diacritics table.
  std::vector<char32_t> marks;
  for (uint32_t n : numbers) marks.push_back(base::placeholder_diacritics()[n]);
  Cell cell = with_marks(kPlaceholderChar, marks);
  if (marks.empty()) cell.extra.reset();
  cell.fg = fg;
  return cell;
}

TEST(PlaceholderRefs, ContinuationAndIds) {
  const CellColor five = CellColor::indexed(5);
  Row row = text_row("", 8);
  row.cells[0] = placeholder(five, {0, 0});
  row.cells[1] = placeholder(five, {});
  row.cells[2] = placeholder(five, {});
  row.cells[3] = placeholder(CellColor::foreground(), {});
  row.cells[4].ch = U'x';
  row.cells[5] = placeholder(five, {});  // no state after a plain cell
  row.cells[6] = placeholder(CellColor::rgb(0, 0, 7), {1, 2, 2});
  row.cells[6].underline_color = CellColor::indexed(9);
  row.cells[7] = placeholder(CellColor::rgb(0, 0, 7), {});  // underline differs: restarts
  // Each entry holds the screen column, image id, underline number, image row and image column.
  // Cell 3 has the default foreground, which names no image, so it gives no entry. Cell 6 joins
  // its colour value 7 with high byte 2 into 7 + 2 * 2^24.
  const std::vector<PlaceholderRef> expected{
      {0, 5, 0, 0, 0},
      {1, 5, 0, 0, 1},
      {2, 5, 0, 0, 2},
      {5, 5, 0, 0, 0},
      {6, 7 + 2 * 16777216u, 9, 1, 2},
      {7, 7, 0, 0, 0},
  };
  EXPECT_EQ(placeholder_refs(row), expected);
}

TEST(PlaceholderRefs, NumberRules) {
  const CellColor id = CellColor::indexed(1);
  Row row = text_row("", 6);
  row.cells[0] = placeholder(id, {3, 4, 9});
  row.cells[1] = placeholder(id, {3});     // same row: column and high byte go on
  row.cells[2] = placeholder(id, {4});     // new row: column 0, high byte 0
  row.cells[3] = placeholder(id, {4, 1});  // column follows: high byte kept (0 here)
  row.cells[4] = placeholder(id, {4, 7});  // column jumps
  row.cells[5] = placeholder(id, {0, 0, 296});
  // Cell 1 repeats row 3, so it goes on from column 4 to 5 and keeps high byte 9. Cell 2 names row
  // 4 and starts over, which drops its id back to 1.
  const auto refs = placeholder_refs(row);
  ASSERT_EQ(refs.size(), 6u);
  EXPECT_EQ(refs[0].image_id, 1 + (9u << 24));
  EXPECT_EQ((std::pair{refs[1].image_row, refs[1].image_col}),
            (std::pair<uint16_t, uint16_t>{3, 5}));
  EXPECT_EQ(refs[1].image_id, 1 + (9u << 24));
  EXPECT_EQ((std::pair{refs[2].image_row, refs[2].image_col}),
            (std::pair<uint16_t, uint16_t>{4, 0}));
  EXPECT_EQ(refs[2].image_id, 1u);
  EXPECT_EQ(refs[4].image_col, 7);
  EXPECT_EQ(refs[5].image_id, 1u);  // a high byte of 256 or more counts as 0
}

}  // namespace
}  // namespace marlinth::core
