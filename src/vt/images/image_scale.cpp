/*
 * Resamples in two passes linked by one float row. triangle_taps works out once per axis which
 * source pixels feed each destination pixel; scale_rgba then blends the source rows under a
 * destination row into `blended` and narrows that row column by column. Values are rounded to
 * bytes only after both passes, and alpha is filtered just like the colours.
 */
#include "vt/images/image_scale.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace marlinth::vt::images {

namespace {

// The source pixels [first, first + weights.size()) and their weights for
// one destination pixel, the weights summing to 1.
struct Taps {
  uint32_t first = 0;
  std::vector<float> weights;
};

std::vector<Taps> triangle_taps(uint32_t source, uint32_t destination) {
  const double scale = static_cast<double>(source) / destination;
  const double support = std::max(scale, 1.0);
  std::vector<Taps> taps(destination);
  for (uint32_t d = 0; d < destination; ++d) {
    // Pixel centres lie at halves. From 4 pixels to 2, scale and support are 2 and the first
    // centre is 1, so pixels 0 to 3 weigh 0.75, 0.75, 0.25 and 0.
    const double center = (d + 0.5) * scale;
    const auto first = static_cast<int64_t>(std::max(0.0, std::floor(center - support)));
    const auto last =
        static_cast<int64_t>(std::min<double>(source - 1, std::ceil(center + support)));
    Taps& t = taps[d];
    t.first = static_cast<uint32_t>(first);
    // With support ≥ 1 the nearest source pixel weighs at least 1/2.
    double total = 0;
    for (int64_t s = first; s <= last; ++s) {
      const double w = std::max(0.0, 1.0 - std::abs((s + 0.5 - center) / support));
      t.weights.push_back(static_cast<float>(w));
      total += w;
    }
    // The triangle is cut off at the image's edges, so the raw sum varies; dividing by it (1.75
    // above) keeps edge pixels from darkening.
    for (float& w : t.weights) w = static_cast<float>(w / total);
  }
  return taps;
}

uint8_t to_byte(float v) {
  return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

RgbaImage scale_rgba(const RgbaImage& image, uint32_t width, uint32_t height) {
  // A side of 0 would make triangle_taps divide by zero.
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  const auto columns = triangle_taps(image.width, width);
  const auto rows = triangle_taps(image.height, height);
  RgbaImage out{width, height, std::vector<uint8_t>(std::size_t{width} * height * 4)};
  const std::size_t source_stride = std::size_t{image.width} * 4;
  std::vector<float> blended(source_stride);
  for (uint32_t y = 0; y < height; ++y) {
    // The source rows under this destination row, weighted into one.
    std::fill(blended.begin(), blended.end(), 0.0f);
    const Taps& row_taps = rows[y];
    for (std::size_t i = 0; i < row_taps.weights.size(); ++i) {
      const uint8_t* src = image.pixels.data() + (row_taps.first + i) * source_stride;
      const float w = row_taps.weights[i];
      // The full source width is blended, since any column's taps may read it next.
      for (std::size_t b = 0; b < source_stride; ++b) blended[b] += w * src[b];
    }
    uint8_t* dst = out.pixels.data() + std::size_t{y} * width * 4;
    for (uint32_t x = 0; x < width; ++x, dst += 4) {
      const Taps& t = columns[x];
      float sum[4] = {};
      for (std::size_t i = 0; i < t.weights.size(); ++i) {
        const float* p = blended.data() + (t.first + i) * 4;
        for (int c = 0; c < 4; ++c) sum[c] += t.weights[i] * p[c];
      }
      for (int c = 0; c < 4; ++c) dst[c] = to_byte(sum[c]);
    }
  }
  return out;
}

}  // namespace marlinth::vt::images
