// Images at the cursor: the placeholder cells written into the grid, the
// cell image in the store, and where the cursor ends under each policy.

#include <gtest/gtest.h>

#include <vector>

#include "core/screen.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::vt {
namespace {

// Places images of solid 0xFF bytes in small terminals and reads the result back from three sides:
// the placeholder cells in a snapshot, the placements and pixels in the store, and the engine's
// cursor. Each test builds its own terminal, so none depends on another. Apart from the last test
// the size has zeros for its pixel fields, so an image takes one column for 10 pixels and one row
// for 20. Text fed before and after an image shows whether cursor and colours survive it.
std::vector<uint8_t> opaque(uint32_t width, uint32_t height) {
  // Four bytes for each pixel. Widening `width` first makes the whole product std::size_t.
  return std::vector<uint8_t>(std::size_t{width} * height * 4, 0xFF);
}

void place(VtTerminal& t, uint32_t width, uint32_t height, CursorPolicy policy) {
  const auto pixels = opaque(width, height);
  t.place_image(width, height, pixels, policy);
}

std::vector<core::PlaceholderRef> refs_of_row(const VtTerminal& t, int row) {
  // `at` throws for a row outside the screen, so a wrong row number cannot pass as an empty row.
  return core::placeholder_refs(t.snapshot().rows.at(static_cast<std::size_t>(row)));
}

TEST(PlaceImage, WithoutACellSizeCellsCountAsTenByTwenty) {
  VtTerminal t({6, 20, 0, 0}, {});
  // 100 x 40 pixels make 10 columns and 2 rows, and the cursor then goes to the start of row 2.
  place(t, 100, 40, CursorPolicy::Below);
  for (int row = 0; row < 2; ++row) {
    const auto refs = refs_of_row(t, row);
    ASSERT_EQ(refs.size(), 10u) << row;
    for (uint16_t col = 0; col < 10; ++col) {
      EXPECT_EQ(refs[col].column, col);
      EXPECT_EQ(refs[col].image_id, 0xFF000001u);
      EXPECT_EQ(refs[col].image_row, row);
      EXPECT_EQ(refs[col].image_col, col);
    }
  }
  EXPECT_TRUE(refs_of_row(t, 2).empty());
  EXPECT_EQ(t.engine().cursor().row.value, 2);
  EXPECT_EQ(t.engine().cursor().col.value, 0);
  ASSERT_EQ(t.placements().size(), 1u);
  EXPECT_EQ(std::get<images::VirtualPlacement>(t.placements()[0].kind),
            (images::VirtualPlacement{10, 2}));
  const auto image = t.image_pixels(t.placements()[0].image_key);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 100u);
  EXPECT_EQ(image->height, 40u);
}

TEST(PlaceImage, ATallImageIsCutTo297Rows) {
  VtTerminal t({5, 10, 0, 0}, {});
  // 6000 pixels would be 300 rows, three more than are kept.
  place(t, 10, 300 * 20, CursorPolicy::Below);
  ASSERT_EQ(t.placements().size(), 1u);
  EXPECT_EQ(std::get<images::VirtualPlacement>(t.placements()[0].kind).rows, 297);
  // The screen scrolled with the rows: its last image row is the 297th.
  const auto refs = refs_of_row(t, 3);
  ASSERT_EQ(refs.size(), 1u);
  // Image rows count from zero, so 296 is the 297th. It is in screen row 3 because Below puts the
  // cursor in the row after it, the last of the five.
  EXPECT_EQ(refs[0].image_row, 296);
}

TEST(PlaceImage, OnlyTheColumnsLeftOfTheEdgeGetCells) {
  VtTerminal t({4, 10, 0, 0}, {});
  FeedOutput out;
  t.feed("\x1b[1;8H", out);  // column 7: three columns remain
  place(t, 100, 20, CursorPolicy::Below);
  // The image wants ten columns, but from column 7 only 7, 8 and 9 exist.
  EXPECT_EQ(refs_of_row(t, 0).size(), 3u);
  t.feed("\x1b[3;10H", out);  // the last column
  place(t, 100, 20, CursorPolicy::Below);
  const auto refs = refs_of_row(t, 2);
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].column, 9u);
  // The store keeps the whole image, ten columns wide.
  EXPECT_EQ(std::get<images::VirtualPlacement>(t.placements()[1].kind).columns, 10);
}

TEST(PlaceImage, StayKeepsCursorAttributesAndInsertMode) {
  VtTerminal t({6, 20, 0, 0}, {});
  FeedOutput out;
  // Insert mode, bold and red, with the cursor at row 1, column 2 counted from zero. The checks
  // below look for each of them after the image.
  t.feed("\x1b[4h\x1b[1;31m\x1b[2;3H", out);
  place(t, 30, 40, CursorPolicy::Stay);
  EXPECT_EQ(t.engine().cursor().row.value, 1);
  EXPECT_EQ(t.engine().cursor().col.value, 2);
  EXPECT_TRUE(t.engine().modes() & engine::mode::kInsert);
  // Insert mode pushes the placeholder cells right of the new text.
  t.feed("x", out);
  const auto row = t.snapshot().rows.at(1);
  EXPECT_EQ(row.cells[2].ch, U'x');
  EXPECT_EQ(row.cells[2].fg, core::CellColor::indexed(1));
  EXPECT_TRUE(row.cells[2].attrs & core::attr::kBold);
  // Was in column 2 until the "x" was inserted there.
  EXPECT_EQ(row.cells[3].ch, core::kPlaceholderChar);
}

TEST(PlaceImage, RightLeavesTheCursorOnTheLastRowAfterTheImage) {
  VtTerminal t({6, 20, 0, 0}, {});
  FeedOutput out;
  t.feed("ab", out);
  place(t, 30, 40, CursorPolicy::Right);  // 3 columns, 2 rows
  t.feed("z", out);
  const auto row = t.snapshot().rows.at(1);
  EXPECT_EQ(row.cells[2].ch, core::kPlaceholderChar);
  // The image starts after "ab" and takes columns 2 to 4 of rows 0 and 1. The "z" therefore lands
  // in row 1, column 5.
  EXPECT_EQ(row.cells[5].ch, U'z');
  // Text after the image has the default colour, so nothing set for the image's cells carries
  // over.
  EXPECT_EQ(row.cells[5].fg, core::CellColor::foreground());
}

TEST(PlaceImage, TopLeftDrawsFromTheCornerWithoutScrolling) {
  VtTerminal t({3, 10, 0, 0}, {});
  FeedOutput out;
  t.feed("\x1b[2;5H", out);
  place(t, 20, 100, CursorPolicy::TopLeft);  // 5 rows asked, 3 fit
  // Still zero, so no line left the screen although the image asked for more rows than there are.
  EXPECT_EQ(t.engine().top_line().value, 0u);
  for (int row = 0; row < 3; ++row) {
    const auto refs = refs_of_row(t, row);
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0].column, 0u);
    EXPECT_EQ(refs[0].image_row, row);
  }
  // The cursor is back at the position set before, not at the corner where drawing began.
  EXPECT_EQ(t.engine().cursor().row.value, 1);
  EXPECT_EQ(t.engine().cursor().col.value, 4);
}

TEST(PlaceImage, InsideASynchronizedUpdateTextAfterKeepsItsColours) {
  VtTerminal t({6, 20, 0, 0}, {});
  FeedOutput out;
  t.feed("\x1b[?2026hab", out);
  // The image arrives while the synchronized update is still open. It must take its place between
  // "ab" and "z", in columns 2 to 4, as if all had come in order.
  place(t, 30, 20, CursorPolicy::Right);
  t.feed("z\x1b[?2026l", out);
  const auto row = t.snapshot().rows.at(0);
  EXPECT_EQ(row.cells[1].ch, U'b');
  EXPECT_EQ(row.cells[2].ch, core::kPlaceholderChar);
  EXPECT_EQ(row.cells[5].ch, U'z');
  EXPECT_EQ(row.cells[5].fg, core::CellColor::foreground());
}

TEST(PlaceImage, HugeClientCellsPlaceNothing) {
  VtTerminal t({4, 10, 65535, 65535}, {});
  // With 65535 in both pixel fields even a one-pixel image is dropped whole: no placement, no
  // stored image, no cells, and the cursor does not move down as Below otherwise would.
  place(t, 1, 1, CursorPolicy::Below);
  EXPECT_TRUE(t.placements().empty());
  EXPECT_TRUE(t.images().images().empty());
  EXPECT_TRUE(refs_of_row(t, 0).empty());
  EXPECT_EQ(t.engine().cursor().row.value, 0);
}

}  // namespace
}  // namespace marlinth::vt
