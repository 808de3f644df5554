// Image files from a program: PNG, JPEG and GIF bytes through their
// decoders under a small allocation limit, so the fuzzer reaches the limit
// checks too. Checks: no crash, no sanitizer report, no allocation past the
// limit (the fuzzer's -rss_limit_mb), and a decoded image is exactly
// width × height × 4 bytes within the limit and side bounds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "vt/images/image_file.hpp"

using namespace marlinth::vt::images;

namespace {

// The first input byte picks a limit from 4 KiB to 16 MiB.
uint64_t limit_of(uint8_t byte) {
  return uint64_t{4096} << (byte % 13);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const uint64_t limit = limit_of(data[0]);
  const auto image = decode_image_file(std::span(data + 1, size - 1), limit);
  if (!image) return 0;
  const uint64_t bytes = uint64_t{image->width} * image->height * 4;
  if (image->width == 0 || image->height == 0 || image->width > kMaxImageSide ||
      image->height > kMaxImageSide || bytes > limit || image->pixels.size() != bytes)
    std::abort();
  return 0;
}
