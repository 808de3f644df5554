#pragma once
// Resizing RGBA images with a triangle (bilinear) filter. Shrinking widens
// the filter to the scale factor, so every source pixel counts and thin
// lines do not vanish. Works a destination row at a time: besides the
// result, it holds one row of the source in floating point and the filter
// weights, never a second image.

#include <cstdint>

#include "vt/images/image_file.hpp"

namespace marlinth::vt::images {

// `image` resized to width × height (each at least 1).
RgbaImage scale_rgba(const RgbaImage& image, uint32_t width, uint32_t height);

}  // namespace marlinth::vt::images
