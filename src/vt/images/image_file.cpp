// Image files by their leading bytes, and Base64 payloads.

#include "vt/images/image_file.hpp"

#include <algorithm>

#include "base/base64.hpp"

namespace marlinth::vt::images {

namespace {

// Tells PNG, GIF and JPEG data apart by signature and sends whole files to the matching decoder.
// sniff_image also accepts a partial start, so a caller that gets output in pieces learns whether
// more bytes could settle it. decode_image_file uses the same sniff through sniffed_kind, but
// there an undecided answer means no image.
constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kJpegSignature[] = {0xFF, 0xD8, 0xFF};
constexpr uint8_t kGif87[] = {'G', 'I', 'F', '8', '7', 'a'};
constexpr uint8_t kGif89[] = {'G', 'I', 'F', '8', '9', 'a'};

// Whole, the signature names the kind; cut short, it may still become one.
enum class SignatureMatch : uint8_t { Whole, Beginning, No };

// Compares only as many bytes as both sides have. Against the PNG signature, 89 50 gives
// Beginning, 89 51 gives No, and all 8 bytes give Whole whatever follows them. Empty input
// compares nothing and gives Beginning.
SignatureMatch match_signature(std::span<const uint8_t> bytes, std::span<const uint8_t> signature) {
  const std::size_t compared = std::min(bytes.size(), signature.size());
  if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(compared),
                  signature.begin()))
    return SignatureMatch::No;
  return compared == signature.size() ? SignatureMatch::Whole : SignatureMatch::Beginning;
}

struct Signature {
  std::span<const uint8_t> bytes;
  Sniffed kind;
};
constexpr Signature kSignatures[] = {
    {kPngSignature, Sniffed::Png},
    {kGif87, Sniffed::Gif},
    {kGif89, Sniffed::Gif},
    {kJpegSignature, Sniffed::Jpeg},
};

// Every command's output is sniffed: output whose first byte begins no
// signature is told apart without comparing any.
constexpr bool begins_a_signature(uint8_t first) {
  // Calling front() requires every signature in the table to be non-empty.
  return std::ranges::any_of(kSignatures,
                             [first](const Signature& s) { return s.bytes.front() == first; });
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  return base::base64_decode(text, base::Base64Rules::Lenient);
}

Sniffed sniff_image(std::span<const uint8_t> leading) {
  // Empty input has no first byte to test, so it skips this and leaves the loop as Maybe.
  if (!leading.empty() && !begins_a_signature(leading.front())) return Sniffed::NotImage;
  Sniffed found = Sniffed::NotImage;
  for (const auto& signature : kSignatures) {
    switch (match_signature(leading, signature.bytes)) {
      case SignatureMatch::Whole:
        return signature.kind;
      case SignatureMatch::Beginning:
        // The search goes on, so a whole match further down the table would still win. "GIF8"
        // begins both GIF entries and ends as Maybe.
        found = Sniffed::Maybe;
        break;
      case SignatureMatch::No:
        break;
    }
  }
  return found;
}

std::optional<ImageKind> sniffed_kind(Sniffed sniffed) {
  switch (sniffed) {
    case Sniffed::Png:
      return ImageKind::Png;
    case Sniffed::Gif:
      return ImageKind::Gif;
    case Sniffed::Jpeg:
      return ImageKind::Jpeg;
    case Sniffed::Maybe:
    case Sniffed::NotImage:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<RgbaImage> decode_image_file(std::span<const uint8_t> bytes, uint64_t limit) {
  // Input that stops inside its signature sniffs as Maybe, which has no kind, so no decoder is
  // called for it.
  const auto kind = sniffed_kind(sniff_image(bytes));
  if (!kind) return std::nullopt;
  switch (*kind) {
    case ImageKind::Png:
      return detail::decode_png(bytes, limit);
    case ImageKind::Gif:
      return detail::decode_gif(bytes, limit);
    case ImageKind::Jpeg:
      return detail::decode_jpeg(bytes, limit);
  }
  return std::nullopt;
}

namespace detail {

std::optional<uint64_t> rgba_bytes(uint64_t width, uint64_t height, uint64_t limit) {
  if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide)
    return std::nullopt;
  const uint64_t bytes = width * height * 4;  // at most 4e8: no overflow
  // The limit itself is allowed: 10 × 10 needs 400 bytes and passes with a limit of 400, not 399.
  if (bytes > limit) return std::nullopt;
  return bytes;
}

}  // namespace detail

}  // namespace marlinth::vt::images
