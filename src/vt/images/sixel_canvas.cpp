#include "vt/images/sixel_canvas.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace marlinth::vt::images::detail {

namespace {

// Reserves `bytes` for `pixels` on huge pages where the system has them: a
// large canvas is written once right after it is made, and on 4 KiB pages
// faulting them in costs more than the decoding. Advice only; without huge
// pages the bytes are the same.
void reserve_on_huge_pages(std::vector<uint8_t>& pixels, std::size_t bytes) {
  pixels.reserve(bytes);
  static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<uintptr_t>(pixels.data()) + page - 1) / page * page;
  const auto end = reinterpret_cast<uintptr_t>(pixels.data() + pixels.capacity()) / page * page;
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

void SixelCanvas::start(uint32_t width, uint32_t height) {
  // Programs often paint a band or so past the size they declare; room for
  // twice the rows takes them without a copy.
  reserve(std::size_t{width} * height * 8);
  resize(width, height);
}

uint64_t SixelCanvas::paint_clipped(uint64_t x, uint32_t columns, uint8_t bits, uint64_t band_top,
                                    uint64_t first_row, uint64_t end_row, uint32_t aspect,
                                    uint32_t colour) {
  // A sixel past the last column or row still counts towards the painted
  // size, which stops at the largest side; its pixels are dropped.
  uint32_t right = static_cast<uint32_t>(std::min<uint64_t>(x + columns, kMaxSixelSide));
  uint32_t bottom = static_cast<uint32_t>(std::min<uint64_t>(end_row, kMaxSixelSide));
  if (right > width_ || bottom > height_) make_room(right, bottom);
  painted_width_ = std::max(painted_width_, right);
  painted_height_ = std::max(painted_height_, bottom);
  if (x >= right || first_row >= bottom) return 0;
  return fill_rows(static_cast<uint32_t>(x), right - static_cast<uint32_t>(x), bits, band_top,
                   aspect, bottom, colour);
}

void SixelCanvas::make_room(uint32_t& right, uint32_t& bottom) {
  // The room wanted, cut to the pixel limit: rows first, as a declared size
  // is, then columns when even the present rows leave too few.
  uint64_t want_width = std::max(width_, right);
  uint64_t want_height = std::max(height_, bottom);
  if (want_width * want_height > kMaxSixelPixels) {
    want_height = std::max<uint64_t>(height_, kMaxSixelPixels / want_width);
    if (want_width * want_height > kMaxSixelPixels) {
      want_width = std::max<uint64_t>(width_, kMaxSixelPixels / want_height);
    }
  }
  right = static_cast<uint32_t>(std::min<uint64_t>(right, want_width));
  bottom = static_cast<uint32_t>(std::min<uint64_t>(bottom, want_height));
  if (want_width == width_ && want_height == height_) return;
  if (want_width == width_) {
    // Only new rows: they go after the old ones in the same buffer.
    resize(width_, static_cast<uint32_t>(want_height));
    return;
  }
  // New columns move every row. Doubling keeps such moves to a few in all.
  auto doubled = [](uint64_t now, uint64_t wanted) {
    return wanted > now ? std::min<uint64_t>(std::max(wanted, 2 * now), kMaxSixelSide) : now;
  };
  uint64_t width = doubled(width_, want_width);
  uint64_t height = doubled(height_, want_height);
  if (width * height > kMaxSixelPixels) {
    height = std::max(want_height, kMaxSixelPixels / width);
    if (width * height > kMaxSixelPixels) width = std::max(want_width, kMaxSixelPixels / height);
  }
  resize(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

void SixelCanvas::reserve(std::size_t bytes) {
  // Room reserved is only address space until painted; doubling it keeps
  // the copies of a canvas that grows row by row to a few in all.
  if (bytes <= pixels_.capacity()) return;
  reserve_on_huge_pages(
      pixels_, std::min<std::size_t>(std::max(bytes, 2 * pixels_.capacity()), kImageStoreLimit));
}

void SixelCanvas::resize(uint32_t width, uint32_t height) {
  const std::size_t bytes = std::size_t{width} * height * 4;
  if (width == width_ || pixels_.empty()) {
    reserve(bytes);
    pixels_.resize(bytes);
    width_ = width;
    height_ = height;
    return;
  }
  std::vector<uint8_t> grown;
  reserve_on_huge_pages(grown, bytes);
  grown.resize(bytes);
  const std::size_t kept_row = std::size_t{std::min(width, width_)} * 4;
  for (uint32_t row = 0; row < std::min(height, height_); ++row) {
    std::memcpy(grown.data() + std::size_t{row} * width * 4,
                pixels_.data() + std::size_t{row} * width_ * 4, kept_row);
  }
  pixels_ = std::move(grown);
  width_ = width;
  height_ = height;
}

std::optional<SixelImage> SixelCanvas::finish(uint32_t declared_width, uint32_t declared_height,
                                              std::optional<uint32_t> background) {
  // Once painting began, the canvas started at the declared size and grew
  // to every painted pixel, so the image fits inside it and its rows move
  // up in place. Without painting it is made at the declared size here.
  const uint32_t width = std::max(declared_width, painted_width_);
  const uint32_t height = std::max(declared_height, painted_height_);
  if (width == 0 || height == 0) return std::nullopt;
  if (width > width_ || height > height_) resize(width, height);
  const std::size_t row_bytes = std::size_t{width} * 4;
  for (uint32_t row = 1; row < height && width != width_; ++row) {
    std::memmove(pixels_.data() + row * row_bytes, pixels_.data() + std::size_t{row} * width_ * 4,
                 row_bytes);
  }
  pixels_.resize(row_bytes * height);
  if (background) {
    for (std::size_t at = 0; at < pixels_.size(); at += 4) {
      if (pixels_[at + 3] == 0) std::memcpy(pixels_.data() + at, &*background, 4);
    }
  }
  SixelImage image{width, height, std::move(pixels_)};
  pixels_ = {};
  width_ = height_ = painted_width_ = painted_height_ = 0;
  return image;
}

}  // namespace marlinth::vt::images::detail
