// Image files by their leading bytes, and Base64 payloads.

#include "vt/image_file.hpp"

#include <algorithm>

#include "base/base64.hpp"

namespace marlinth::vt {

namespace {

// Picks a decoder by comparing the start of the input with fixed signatures, then hands that
// decoder the whole input and the caller's byte limit. Separately, rgba_bytes turns a width and
// height into a pixel byte count, or refuses them. Refusals come back as an empty optional.
constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kJpegSignature[] = {0xFF, 0xD8, 0xFF};
constexpr uint8_t kGif87[] = {'G', 'I', 'F', '8', '7', 'a'};
constexpr uint8_t kGif89[] = {'G', 'I', 'F', '8', '9', 'a'};

// The size test must come first: std::equal reads prefix.size() bytes from `bytes`, so shorter
// input has to count as no match before that.
bool starts_with(std::span<const uint8_t> bytes, std::span<const uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  return base::base64_decode(text, base::Base64Rules::Lenient);
}

std::optional<RgbaImage> decode_image_file(std::span<const uint8_t> bytes, uint64_t limit) {
  if (starts_with(bytes, kPngSignature)) return detail::decode_png(bytes, limit);
  if (starts_with(bytes, kJpegSignature)) return detail::decode_jpeg(bytes, limit);
  if (starts_with(bytes, kGif87) || starts_with(bytes, kGif89))
    return detail::decode_gif(bytes, limit);
  return std::nullopt;
}

namespace detail {

std::optional<uint64_t> rgba_bytes(uint64_t width, uint64_t height, uint64_t limit) {
  if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
    return std::nullopt;
  const uint64_t bytes = width * height * 4;  // at most 4e8: no overflow
  // A size equal to the limit passes: 100 × 50 needs 20000 bytes.
  if (bytes > limit) return std::nullopt;
  return bytes;
}

}  // namespace detail

}  // namespace marlinth::vt
