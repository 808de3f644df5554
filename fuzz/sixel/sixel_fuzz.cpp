// Sixel data from a program: the first byte chooses P1 (the pixel aspect),
// the second P2 (the background), the rest is the data after `q`. Checks: an
// image has both sides from 1 to the largest side, exactly its pixels'
// bytes, and no more than the image limit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vt/images/sixel.hpp"

using namespace marlinth::vt::images;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const uint16_t params[] = {static_cast<uint16_t>(data[0] % 12),
                             static_cast<uint16_t>(data[1] % 3)};
  const auto image =
      decode_sixel(params, std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));
  if (!image) return 0;
  if (image->width == 0 || image->height == 0 || image->width > kMaxSixelSide ||
      image->height > kMaxSixelSide) {
    std::abort();
  }
  const uint64_t bytes = uint64_t{image->width} * image->height * 4;
  if (image->pixels.size() != bytes || bytes > kImageStoreLimit) std::abort();
  return 0;
}
