// Sixel images fed to the terminal: the cell image the store gets (aspect,
// background, raster size), where the cursor ends under the sixel modes, and
// the screen scrolling under an image placed at its bottom.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/screen.hpp"
#include "support/case_name.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::vt {
namespace {

using test_support::PrintTo;

using SixelRgba = std::array<uint8_t, 4>;
constexpr SixelRgba kSixelRegister1{0x33, 0x33, 0xCC, 0xFF};
constexpr SixelRgba kSixelRegister0{0x00, 0x00, 0x00, 0xFF};
constexpr SixelRgba kSixelClear{0, 0, 0, 0};

struct SixelPixel {
  uint32_t x = 0;
  uint32_t y = 0;
  SixelRgba rgba;
};

struct ShowSixelCase {
  const char* name;
  std::string before;  // fed first: modes and the cursor's place
  std::string sixel;   // the whole DCS ... ST
  int cursor_row;
  int cursor_col;
  uint16_t columns;  // cells the image covers; 0: nothing placed
  uint16_t rows;
  std::vector<SixelPixel> pixels;  // in the stored cell image
};

SixelRgba stored_pixel(const ImagePixels& image, uint32_t x, uint32_t y) {
  const std::size_t at = (std::size_t{y} * image.width + x) * 4;
  const auto& bytes = *image.pixels;
  return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
}

class ShowSixel : public ::testing::TestWithParam<ShowSixelCase> {};

// 10 × 20 pixel cells, so a sixel's size in cells is easy to tell.
TEST_P(ShowSixel, PlacesTheImageAtTheCursor) {
  const ShowSixelCase& c = GetParam();
  VtTerminal t({6, 20, 10, 20}, {});
  FeedOutput out;
  t.feed(c.before + c.sixel, out);
  EXPECT_TRUE(out.replies.empty());
  EXPECT_EQ(t.engine().cursor().row.value, c.cursor_row);
  EXPECT_EQ(t.engine().cursor().col.value, c.cursor_col);
  const auto placements = t.placements();
  if (c.columns == 0) {
    EXPECT_TRUE(placements.empty());
    EXPECT_TRUE(t.images().images().empty());
    return;
  }
  ASSERT_EQ(placements.size(), 1u);
  EXPECT_EQ(std::get<images::VirtualPlacement>(placements[0].kind),
            (images::VirtualPlacement{c.columns, c.rows}));
  const auto image = t.image_pixels(placements[0].image_key);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, c.columns * 10u);
  EXPECT_EQ(image->height, c.rows * 20u);
  for (const SixelPixel& p : c.pixels) {
    EXPECT_EQ(stored_pixel(*image, p.x, p.y), p.rgba) << p.x << "," << p.y;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShowSixel,
    ::testing::ValuesIn(std::vector<ShowSixelCase>{
        // Aspect 2: six sixel rows cover twelve pixel rows; the cell's rest
        // is clear.
        {"default aspect",
         "",
         "\x1bPq#1~\x1b\\",
         1,
         0,
         1,
         1,
         {{0, 0, kSixelRegister1}, {0, 11, kSixelRegister1}, {0, 12, kSixelClear}}},
        {"aspect one",
         "",
         "\x1bP9q#1~\x1b\\",
         1,
         0,
         1,
         1,
         {{0, 5, kSixelRegister1}, {0, 6, kSixelClear}}},
        // The declared 3 × 6 is at least the image; unpainted pixels take
        // register 0, unless P2 is 1.
        {"background from register 0",
         "",
         "\x1bPq\"1;1;3;6#1@\x1b\\",
         1,
         0,
         1,
         1,
         {{0, 0, kSixelRegister1}, {2, 5, kSixelRegister0}, {3, 0, kSixelClear}}},
        {"background kept clear",
         "",
         "\x1bP0;1q\"1;1;3;6#1@\x1b\\",
         1,
         0,
         1,
         1,
         {{0, 0, kSixelRegister1}, {2, 5, kSixelClear}}},
        {"below at the start column", "\x1b[2;4H", "\x1bPq\"1;1;25;30#1~\x1b\\", 3, 3, 3, 2, {}},
        {"right with sixel cursor right",
         "\x1b[?8452h\x1b[2;4H",
         "\x1bPq\"1;1;25;30#1~\x1b\\",
         2,
         6,
         3,
         2,
         {}},
        {"display mode draws from the corner and keeps the cursor",
         "\x1b[?80h\x1b[3;5H",
         "\x1bPq\"1;1;25;30#1~\x1b\\",
         2,
         4,
         3,
         2,
         {}},
        {"nothing painted places nothing", "\x1b[2;4H", "\x1bPq$-$\x1b\\", 1, 3, 0, 0, {}},
        {"cancelled string places nothing", "", "\x1bPq#1~\x18", 0, 0, 0, 0, {}},
    }),
    test_support::CaseName());

TEST(ShowSixel, AnImageAtTheBottomScrollsTheScreen) {
  VtTerminal t({3, 10, 10, 20}, {});
  FeedOutput out;
  t.feed("top\r\n\r\n", out);
  t.feed("\x1bPq\"1;1;10;40#1~\x1b\\", out);  // two rows of cells from the last row
  // The first row was written on the last screen row, the second after a
  // line feed, and the cursor went below them: two lines scrolled off.
  EXPECT_EQ(t.engine().top_line().value, 2u);
  EXPECT_EQ(t.engine().cursor().row.value, 2);
  const auto screen = t.snapshot();
  const auto first = core::placeholder_refs(screen.rows.at(0));
  const auto second = core::placeholder_refs(screen.rows.at(1));
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(first[0].image_row, 0);
  EXPECT_EQ(second[0].image_row, 1);
  EXPECT_EQ(first[0].image_id, t.placements().at(0).image_id);
}

}  // namespace
}  // namespace marlinth::vt
