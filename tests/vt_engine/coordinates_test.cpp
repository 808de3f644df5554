/*
 * Checks that rows and columns, and positions and sizes, are separate types that mix only where
 * the result has a meaning. The rules about what must not compile are static assertions over type
 * traits and concepts, so a conversion that creeps in breaks the build before a test can run. The
 * tests at run time cover the arithmetic, the comparisons, and the typed size, cursor and scroll
 * region that a Terminal reports.
 */
#include "vt/engine/coordinates.hpp"

#include <gtest/gtest.h>

#include <type_traits>

#include "vt/engine/grid.hpp"
#include "vt/engine/terminal.hpp"

namespace marlinth::vt::engine {
namespace {

// Rows and columns, places and sizes, cannot stand in for one another at the
// engine's interface: a swapped pair or a bare int does not compile.
static_assert(std::is_constructible_v<Terminal, RowCount, ColumnCount>);
// The assertion above shows that the right pair is accepted, so this refusal comes from the order
// of the types alone.
static_assert(!std::is_constructible_v<Terminal, ColumnCount, RowCount>);
// Holds only while neither count converts implicitly from int.
static_assert(!std::is_constructible_v<Terminal, int, int>);
static_assert(!std::is_constructible_v<Grid, ColumnCount, RowCount, std::size_t>);
static_assert(!std::is_constructible_v<CursorPosition, int, int, bool>);
static_assert(!std::is_constructible_v<GridPoint, ColumnIndex, RowIndex>);

// True when the call compiles for these types. The types have to be template parameters: a bad
// call then makes the concept false, where outside a template it would be a compile error.
template <class R, class C>
concept MovesCursor = requires(Terminal& t, R r, C c) {
  t.move_cursor(r, c);
};
static_assert(MovesCursor<RowIndex, ColumnIndex>);
static_assert(!MovesCursor<ColumnIndex, RowIndex>);
static_assert(!MovesCursor<int, int>);
// The axes are in the right order here, but a size is still not a place.
static_assert(!MovesCursor<RowCount, ColumnCount>);

template <class A, class B>
concept Addable = requires(A a, B b) {
  a + b;
};
static_assert(Addable<RowIndex, RowCount> && Addable<RowCount, RowCount>);
static_assert(!Addable<RowIndex, RowIndex>);  // two places have no sum
// A row cannot be moved by a number of columns, nor by a bare int.
static_assert(!Addable<RowIndex, ColumnCount> && !Addable<RowIndex, int>);

// What each coordinate costs: the int it wraps.
static_assert(std::is_trivially_copyable_v<CursorPosition> &&
              std::is_trivially_copyable_v<GridPoint>);
// An exact size, so a tag, a vtable pointer or padding added to a coordinate fails here.
static_assert(sizeof(GridPoint) == 2 * sizeof(int));
// Room for a row, a column and one flag padded to the size of an int.
static_assert(sizeof(CursorPosition) <= 3 * sizeof(int));

TEST(Coordinates, PlacesAndDistancesCombineAlongOneAxis) {
  struct Case {
    const char* name;
    // Typed as a place, so the table also checks at compile time that each expression yields a
    // RowIndex.
    RowIndex got;
    RowIndex want;
  };
  const Case cases[] = {
      {"a place moved down", RowIndex{3} + RowCount{2}, RowIndex{5}},
      {"a place moved up", RowIndex{3} - RowCount{2}, RowIndex{1}},
      {"the last row of a screen", last_row(RowCount{24}), RowIndex{23}},
      {"a place moved by a sum of distances", RowIndex{0} + (RowCount{4} - RowCount{1}),
       RowIndex{3}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got.value, c.want.value) << c.name;
  EXPECT_EQ((RowIndex{7} - RowIndex{2}).value, 5);
  // The distance between two places is signed: from column 7 back to column 2 is -5.
  EXPECT_EQ((ColumnIndex{2} - ColumnIndex{7}).value, -5);
  EXPECT_EQ(last_column(ColumnCount{80}).value, 79);
  EXPECT_EQ((ColumnIndex{10} + ColumnCount{5}).value, 15);
}

TEST(Coordinates, CompareWithinTheirKind) {
  EXPECT_LT(RowIndex{1}, RowIndex{2});
  EXPECT_EQ(ColumnCount{80}, ColumnCount{80});
  EXPECT_GT(AbsoluteLine{9}, AbsoluteLine{3});
  EXPECT_LT(ScreenLine{-1}, ScreenLine{0});
  EXPECT_EQ(RowIndex{}, RowIndex{0});
}

TEST(Coordinates, TheTerminalReportsItsSizeAndCursorTyped) {
  Terminal t(RowCount{5}, ColumnCount{12});
  t.move_cursor(RowIndex{3}, ColumnIndex{7});
  EXPECT_EQ(t.rows(), RowCount{5});
  EXPECT_EQ(t.cols(), ColumnCount{12});
  EXPECT_EQ(t.cursor().row, RowIndex{3});
  EXPECT_EQ(t.cursor().col, ColumnIndex{7});
  // Clamped to the screen, wherever it is asked to go.
  t.move_cursor(RowIndex{40}, ColumnIndex{-3});
  // Five rows end at row 4, so 40 becomes 4, and column -3 becomes 0.
  EXPECT_EQ(t.cursor().row, last_row(t.rows()));
  EXPECT_EQ(t.cursor().col, ColumnIndex{0});
  t.feed("\x1b[2;4r");
  const ScrollRegion region = t.scroll_region();
  EXPECT_EQ(region.top, RowIndex{1});
  EXPECT_EQ(region.bottom, RowIndex{4});  // exclusive
  EXPECT_EQ(region.left, ColumnIndex{0});
  // Unlike the bottom, the right edge is inclusive: 11 for twelve columns. The rows 2 to 4 of the
  // sequence count from one, which gives top 1 and an exclusive bottom of 4.
  EXPECT_EQ(region.right, last_column(t.cols()));
}

}  // namespace
}  // namespace marlinth::vt::engine
