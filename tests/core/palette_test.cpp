/*
 * Checks chosen entries of the default palette: the first 16 are its own colours, then come the
 * colour cube (59 = 16 + 36 + 6 + 1, so 95 in each channel) and the greys (255 is 8 + 23 * 10 =
 * 238, or 0xee).
 */
#include "core/palette.hpp"

#include <gtest/gtest.h>

namespace marlinth::core {
namespace {

TEST(DefaultPalette, OwnBaseColoursAndXtermExtension) {
  const Palette p = default_palette();
  ASSERT_EQ(p.indexed.size(), 256u);
  const std::pair<int, Rgb> cases[] = {
      {0, {0x2b, 0x28, 0x25}},   {1, {0xec, 0x6f, 0x63}},   {8, {0x8a, 0x81, 0x77}},
      {15, {0xf7, 0xf2, 0xea}},  {16, {0, 0, 0}},           {21, {0, 0, 0xff}},
      {59, {95, 95, 95}},        {231, {0xff, 0xff, 0xff}}, {232, {8, 8, 8}},
      {255, {0xee, 0xee, 0xee}},
  };
  for (auto [index, rgb] : cases) EXPECT_EQ(p.indexed[index], rgb) << index;
  EXPECT_EQ(p.foreground, (Rgb{0xe8, 0xe1, 0xd7}));
  EXPECT_EQ(p.background, (Rgb{0x16, 0x15, 0x14}));
  EXPECT_EQ(p.cursor, (Rgb{0xf2, 0xa6, 0x3b}));
  EXPECT_FALSE(p.bright_foreground);
  EXPECT_FALSE(p.dim_foreground);
}

}  // namespace
}  // namespace marlinth::core
