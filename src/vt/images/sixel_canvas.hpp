#pragma once
// The sixel decoder's canvas: RGBA pixels that grow as sixels are painted
// and become the decoded image in place, without a second buffer.
//
// Coordinates are pixels from the top-left. Unpainted pixels are fully
// transparent (all four bytes 0); painted ones are opaque. The canvas grows
// by doubling each side that is too small, never past `kMaxSixelSide` and
// never past `kImageStoreLimit` in all: a pixel it cannot hold within
// those is dropped. It also tracks the painted size, the smallest rectangle
// from the top-left that holds every sixel with a set bit (clipped alike).

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "vt/images/sixel.hpp"

namespace marlinth::vt::images::detail {

inline constexpr uint64_t kMaxSixelPixels = kImageStoreLimit / 4;

class SixelCanvas {
 public:
  // Starts the canvas at a declared size, which must already fit
  // `kMaxSixelPixels`; painting only grows it from there.
  void start(uint32_t width, uint32_t height);

  // Paints `columns` columns from `x` with the set bits of `bits` (not 0) in
  // band `band` at `aspect` pixel rows a sixel row, in `colour` (RGBA bytes
  // as one word). Returns how many pixels it wrote.
  uint64_t paint(uint64_t x, uint32_t columns, uint8_t bits, uint64_t band, uint32_t aspect,
                 uint32_t colour) {
    const uint64_t band_top = 6 * band;
    const uint64_t first_row = aspect * (band_top + std::countr_zero(bits));
    const uint64_t end_row = aspect * (band_top + std::bit_width(bits));
    // The common case, a sixel well inside the canvas, skips the clipping.
    if (x + columns <= width_ && end_row <= height_) {
      painted_width_ = std::max(painted_width_, static_cast<uint32_t>(x + columns));
      painted_height_ = std::max(painted_height_, static_cast<uint32_t>(end_row));
      return fill_rows(static_cast<uint32_t>(x), columns, bits, band_top, aspect,
                       static_cast<uint32_t>(end_row), colour);
    }
    return paint_clipped(x, columns, bits, band_top, first_row, end_row, aspect, colour);
  }

  // The image: the declared size or the painted one, whichever is larger on
  // each side; unpainted pixels take `background` when there is one.
  // Nothing when a side is 0. The canvas is left empty.
  std::optional<SixelImage> finish(uint32_t declared_width, uint32_t declared_height,
                                   std::optional<uint32_t> background);

 private:
  uint64_t paint_clipped(uint64_t x, uint32_t columns, uint8_t bits, uint64_t band_top,
                         uint64_t first_row, uint64_t end_row, uint32_t aspect, uint32_t colour);
  uint64_t fill_rows(uint32_t x, uint32_t columns, uint8_t bits, uint64_t band_top, uint32_t aspect,
                     uint32_t end_row, uint32_t colour) {
    // Locals, as the stores below could otherwise alias the members.
    uint8_t* const pixels = pixels_.data();
    const uint64_t stride = uint64_t{width_} * 4;
    if (columns == 1 && aspect == 1 && end_row == band_top + std::bit_width(bits)) {
      // The bulk of real sixel data: one sixel, one pixel row a bit.
      uint8_t* const at = pixels + band_top * stride + uint64_t{x} * 4;
      uint64_t writes = 0;
      for (unsigned rest = bits; rest != 0; rest &= rest - 1, ++writes) {
        std::memcpy(at + std::countr_zero(rest) * stride, &colour, 4);
      }
      return writes;
    }
    uint64_t writes = 0;
    for (unsigned rest = bits; rest != 0; rest &= rest - 1) {
      const uint64_t top = aspect * (band_top + std::countr_zero(rest));
      if (top >= end_row) break;
      const uint64_t bottom = std::min<uint64_t>(top + aspect, end_row);
      for (uint64_t row = top; row < bottom; ++row) {
        uint8_t* const at = pixels + row * stride + uint64_t{x} * 4;
        for (uint32_t i = 0; i < columns; ++i) std::memcpy(at + 4 * i, &colour, 4);
      }
      writes += (bottom - top) * columns;
    }
    return writes;
  }
  // Grows the canvas towards `right` x `bottom`, cutting both to what fits.
  void make_room(uint32_t& right, uint32_t& bottom);
  void resize(uint32_t width, uint32_t height);
  void reserve(std::size_t bytes);

  std::vector<uint8_t> pixels_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t painted_width_ = 0;
  uint32_t painted_height_ = 0;
};

}  // namespace marlinth::vt::images::detail
