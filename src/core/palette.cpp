/*
 * Builds the 256 indexed colours by appending the base colours, the cube and the grey ramp in that
 * order; the position in the vector is the colour index, so the order must not change.
 */
#include "core/palette.hpp"

#include <array>

namespace marlinth::core {
namespace {

constexpr Rgb hex(uint32_t v) {
  return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

constexpr std::array<Rgb, 16> kBase{
    hex(0x2b2825), hex(0xec6f63), hex(0x8fc783), hex(0xe7c46c), hex(0x7eaee3), hex(0xc99bd8),
    hex(0x6cc3bb), hex(0xd6cfc4), hex(0x8a8177), hex(0xff9184), hex(0xace09f), hex(0xf6d98c),
    hex(0xa2c8f2), hex(0xdfb7ea), hex(0x93dcd4), hex(0xf7f2ea),
};

constexpr std::array<uint8_t, 6> kCubeLevels{0, 95, 135, 175, 215, 255};

}  // namespace

Palette default_palette() {
  Palette palette;
  palette.indexed.assign(kBase.begin(), kBase.end());
  palette.indexed.reserve(256);
  // Blue changes fastest, so a colour sits at 16 + 36r + 6g + b, with r, g and b as level
  // positions: pure red is 16 + 36 * 5 = 196.
  for (uint8_t r : kCubeLevels) {
    for (uint8_t g : kCubeLevels) {
      for (uint8_t b : kCubeLevels) palette.indexed.push_back({r, g, b});
    }
  }
  // Fills 232 to 255 with greys from 8 to 238.
  for (int k = 0; k < 24; ++k) {
    const auto level = static_cast<uint8_t>(8 + 10 * k);
    palette.indexed.push_back({level, level, level});
  }
  palette.foreground = hex(0xe8e1d7);
  palette.background = hex(0x161514);
  palette.cursor = hex(0xf2a63b);
  return palette;
}

}  // namespace marlinth::core
