// Printable ASCII written as cells: every length (short runs one by one,
// longer ones in blocks with a remainder) gives the cells the text and the
// pen make, and leaves the cells around the run alone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vt/engine/ascii_cells.hpp"

namespace marlinth::vt::engine {
namespace {

struct PenCase {
  const char* name;
  Cell pen;
};

std::vector<PenCase> pens() {
  Cell coloured;
  coloured.fg = Color::rgb(Rgb{1, 2, 3});
  coloured.bg = Color::indexed(200);
  coloured.underline = Color::named(5);
  coloured.flags = cell_flag::kBold | cell_flag::kCurlyUnderline | cell_flag::kStrike;
  coloured.link = 0xBEEF;
  // Its own character is not written.
  coloured.ch = U'\u4e2d';
  Cell every_bit;
  every_bit.fg = Color::rgb(Rgb{0xFF, 0xFF, 0xFF});
  every_bit.bg = Color::rgb(Rgb{0x80, 0x7F, 0x01});
  every_bit.underline = Color::rgb(Rgb{0xFE, 0xFD, 0xFC});
  every_bit.flags = cell_flag::kAttributeMask;
  every_bit.link = 0xFFFF;
  return {{"default pen", Cell{}}, {"coloured pen", coloured}, {"every bit set", every_bit}};
}

TEST(AsciiCells, EveryLengthGivesTheTextInThePensLook) {
  // Printable ASCII, and the high end of it, at an odd offset.
  std::string text;
  for (int i = 0; i < 80; ++i) text.push_back(static_cast<char>(0x20 + (i * 37) % 95));
  const Cell guard = [] {
    Cell c;
    c.ch = U'#';
    c.fg = Color::named(3);
    return c;
  }();
  for (const auto& [name, pen] : pens()) {
    for (std::size_t n = 0; n <= 70; ++n) {
      for (std::size_t offset : {0, 3}) {
        std::vector<Cell> cells(n + 2, guard);
        write_ascii_cells(cells.data() + 1, text.data() + offset, n, pen);
        EXPECT_EQ(cells.front(), guard) << name << ", " << n << " cells";
        EXPECT_EQ(cells.back(), guard) << name << ", " << n << " cells";
        for (std::size_t k = 0; k < n; ++k) {
          Cell want = pen;
          want.ch = static_cast<unsigned char>(text[offset + k]);
          ASSERT_EQ(cells[k + 1], want) << name << ", " << n << " cells, cell " << k;
        }
      }
    }
  }
}

}  // namespace
}  // namespace marlinth::vt::engine
