#pragma once
// Decoding the image payloads programs send: Base64 text and image files
// (PNG, JPEG, GIF) into 8-bit RGBA, rows top to bottom, no padding.
//
// Every decoder is bounded before it allocates: a side over kMaxImageSide or
// pixels over the caller's allocation limit refuse the file, and so does the
// decoders' own working memory past that limit. Damaged or truncated data
// refuses the file too; nothing is shown of it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marlinth::vt::images {

// No side of a decoded image is longer: larger ones are refused, so one
// image can never make a screenful of cells nobody could see whole.
inline constexpr uint32_t kMaxImageSide = 10000;

struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // width × height × 4 bytes
};

// Image payloads in Base64: line feed, carriage return and space are skipped,
// the first '=' ends the data and leftover bits are dropped; any other byte
// outside the alphabet makes the text invalid (nothing).
std::optional<std::string> decode_base64(std::string_view text);

// The formats a program's image files come in.
enum class ImageKind : uint8_t { Png = 0, Gif = 1, Jpeg = 2 };

// What an image file's leading bytes say: its kind by its signature (PNG's
// 8 bytes, "GIF87a" or "GIF89a", JPEG's FF D8 FF), `Maybe` for fewer bytes
// than a signature that begin one (none at all included), else `NotImage`.
enum class Sniffed : uint8_t { Png, Gif, Jpeg, Maybe, NotImage };
Sniffed sniff_image(std::span<const uint8_t> leading);
// The kind `sniffed` names; nothing for `Maybe` and `NotImage`.
std::optional<ImageKind> sniffed_kind(Sniffed sniffed);

// The image file in `bytes`, its format told by its leading bytes; nothing
// when it is no PNG, JPEG or GIF, damaged, has a side over kMaxImageSide, or
// would need more than `limit` bytes of pixels or working memory. Of an
// animated GIF, the first frame.
std::optional<RgbaImage> decode_image_file(std::span<const uint8_t> bytes, uint64_t limit);

namespace detail {
// One decoder per format, each handed a file whose signature matched.
std::optional<RgbaImage> decode_png(std::span<const uint8_t> bytes, uint64_t limit);
std::optional<RgbaImage> decode_jpeg(std::span<const uint8_t> bytes, uint64_t limit);
std::optional<RgbaImage> decode_gif(std::span<const uint8_t> bytes, uint64_t limit);
// The pixel bytes of a width × height RGBA image, or nothing when a side is
// 0 or over kMaxImageSide or the bytes pass `limit`.
std::optional<uint64_t> rgba_bytes(uint64_t width, uint64_t height, uint64_t limit);
}  // namespace detail

}  // namespace marlinth::vt::images
