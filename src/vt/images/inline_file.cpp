/*
 * Parses inline-file commands, gathers their Base64 into complete files and works out the size an
 * image is drawn at. A command is either parsed whole and handed to `take`, or its body is fed in
 * runs: `begin_file` or `begin_part` first, then `stream`, then `end_stream`. Both ways add pieces
 * to the same pending multipart transfer, while a streamed whole file has a slot of its own. The
 * size functions keep no state and depend only on their arguments.
 */
#include "vt/images/inline_file.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/parse_number.hpp"
#include "base/utf8.hpp"
#include "vt/images/image_file.hpp"

namespace marlinth::vt::images {

namespace {

// Merges the call operators of several lambdas, so `std::visit` picks one by the command's type
// and a type without a handler fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// A number past 32 bits is refused rather than wrapped: 4294967296 gives nothing, not 0.
std::optional<uint32_t> parse_u32(std::string_view text) {
  const auto n = base::parse_u64(text);
  if (!n || *n > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(*n);
}

// A drawn size in pixels, or nothing for auto.
std::optional<double> size_pixels(SizeSpec size, uint32_t cell, uint32_t available) {
  switch (size.unit) {
    case SizeSpec::Unit::Auto:
      return std::nullopt;
    case SizeSpec::Unit::Cells:
      return static_cast<double>(std::min<uint64_t>(uint64_t{size.value} * cell, UINT32_MAX));
    case SizeSpec::Unit::Pixels:
      return static_cast<double>(size.value);
    case SizeSpec::Unit::Percent:
      // Percentages above 100 count as 100, and the division drops the fraction: 33% of 50 pixels
      // is 1650 / 100 = 16.
      return static_cast<double>(uint64_t{std::min(size.value, 100u)} * available / 100);
  }
  return std::nullopt;
}

uint32_t side(double pixels) {
  // Clamped before the cast, as converting a double outside the target's range is undefined; a
  // size of 0 becomes 1.
  return static_cast<uint32_t>(std::clamp(std::round(pixels), 1.0, double{kMaxImageSide}));
}

}  // namespace

std::optional<InlineFileCommand> parse_inline_file(std::string_view text) {
  if (text.starts_with("File=")) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    // The first ':' ends the arguments: in "File=inline=1:AAAA" it is at 13, so 8 characters from
    // 5 on are arguments and "AAAA" is the body.
    return inline_file::File{parse_file_args(text.substr(5, colon - 5)), text.substr(colon + 1)};
  }
  if (text.starts_with("MultipartFile="))
    return inline_file::MultipartFile{parse_file_args(text.substr(14))};
  if (text.starts_with("FilePart=")) return inline_file::FilePart{text.substr(9)};
  if (text == "FileEnd") return inline_file::FileEnd{};
  return std::nullopt;
}

FileArgs parse_file_args(std::string_view text) {
  FileArgs args;
  while (!text.empty()) {
    const auto semi = text.find(';');
    const std::string_view piece = text.substr(0, semi);
    // Without the test for npos, `semi + 1` would wrap to 0 and the last piece would be read
    // forever.
    text = semi == std::string_view::npos ? std::string_view{} : text.substr(semi + 1);
    const auto equals = piece.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = piece.substr(0, equals);
    std::string_view value = piece.substr(equals + 1);
    // A value that isn't UTF-8 counts as empty, so a flag such as "inline" turns false while the
    // aspect ratio stays preserved.
    if (!base::is_valid_utf8(value)) value = {};
    if (name == "width") {
      args.width = parse_size_spec(value);
    } else if (name == "height") {
      args.height = parse_size_spec(value);
    } else if (name == "inline") {
      args.inline_shown = value == "1";
    } else if (name == "doNotMoveCursor") {
      args.keep_cursor = value == "1";
    } else if (name == "preserveAspectRatio") {
      args.preserve_aspect = value != "0";
    }
  }
  return args;
}

SizeSpec parse_size_spec(std::string_view value) {
  SizeSpec::Unit unit = SizeSpec::Unit::Cells;
  std::string_view number = value;
  if (value.size() > 2 && value.ends_with("px")) {
    unit = SizeSpec::Unit::Pixels;
    number = value.substr(0, value.size() - 2);
  } else if (value.ends_with('%')) {
    unit = SizeSpec::Unit::Percent;
    number = value.substr(0, value.size() - 1);
  }
  const auto n = parse_u32(number);
  // Words such as "auto" end here, as they don't parse as a number; the empty braces give
  // `Unit::Auto`.
  if (!n) return {};
  return {unit, *n};
}

bool InlineFileTransfer::Body::add(std::string_view base64) {
  // Counted as characters of Base64 text, white space included, as they
  // arrive: the bound holds before anything is decoded.
  received += base64.size();
  if (received > kMaxInlineFileBase64) return false;
  // Bad Base64 doesn't stop the transfer; `finish` asks the stream once at the end and then leaves
  // `bytes` unset.
  stream.append(base64, bytes);
  return true;
}

// Moves the bytes out, so the body is spent afterwards; both callers reset its slot right away.
ReceivedFile InlineFileTransfer::Body::finish() {
  ReceivedFile file{args, std::nullopt};
  if (stream.valid()) file.bytes = std::move(bytes);
  return file;
}

std::optional<ReceivedFile> InlineFileTransfer::take(const InlineFileCommand& command) {
  return std::visit(
      Overloaded{
          [&](const inline_file::File& file) -> std::optional<ReceivedFile> {
            return ReceivedFile{file.args, decode_base64(file.base64)};
          },
          [&](const inline_file::MultipartFile& start) -> std::optional<ReceivedFile> {
            // A new start replaces a transfer still open, along with the bytes it had gathered.
            pending_.emplace(Body{start.args, {}, {}, 0});
            return std::nullopt;
          },
          [&](const inline_file::FilePart& part) -> std::optional<ReceivedFile> {
            // Past the limit the slot is emptied, so later parts are ignored and the closing
            // `FileEnd` yields nothing.
            if (pending_ && !pending_->add(part.base64)) pending_.reset();
            return std::nullopt;
          },
          [&](const inline_file::FileEnd&) -> std::optional<ReceivedFile> {
            if (!pending_) return std::nullopt;
            ReceivedFile file = pending_->finish();
            pending_.reset();
            return file;
          },
      },
      command);
}

void InlineFileTransfer::begin_file(FileArgs args) {
  streamed_file_.emplace(Body{args, {}, {}, 0});
  streaming_ = Streaming::File;
}

void InlineFileTransfer::begin_part() {
  streaming_ = Streaming::Part;
}

void InlineFileTransfer::stream(std::string_view base64) {
  switch (streaming_) {
    case Streaming::Nothing:
      break;
    case Streaming::File:
      if (streamed_file_ && !streamed_file_->add(base64)) streamed_file_.reset();
      break;
    case Streaming::Part:
      if (pending_ && !pending_->add(base64)) pending_.reset();
      break;
  }
}

std::optional<ReceivedFile> InlineFileTransfer::end_stream() {
  const Streaming was = std::exchange(streaming_, Streaming::Nothing);
  // A streamed part yields nothing here, as its transfer is completed by a `FileEnd` through
  // `take`.
  if (was != Streaming::File || !streamed_file_) return std::nullopt;
  ReceivedFile file = streamed_file_->finish();
  streamed_file_.reset();
  return file;
}

PixelSize inline_image_size(const FileArgs& args, PixelSize image, PixelSize available,
                            PixelSize cell) {
  // At least 1, as both sides are divisors below.
  const double w = std::max(image.width, 1u);
  const double h = std::max(image.height, 1u);
  const auto given_w = size_pixels(args.width, cell.width, available.width);
  const auto given_h = size_pixels(args.height, cell.height, available.height);
  double out_w = w;
  double out_h = h;
  if (!given_w && !given_h) {
    // Shrinks to the available width, never grows.
    const double s = std::min(std::max(available.width, 1u) / w, 1.0);
    out_w = w * s;
    out_h = h * s;
  } else if (given_w && !given_h) {
    out_w = *given_w;
    // The missing side follows the image's ratio: 800 × 600 drawn 80 wide is 600 * 80 / 800 = 60
    // high.
    out_h = h * *given_w / w;
  } else if (!given_w && given_h) {
    out_w = w * *given_h / h;
    out_h = *given_h;
  } else if (args.preserve_aspect) {
    // The smaller factor fits the image inside the box: 800 × 600 in 400 × 400 takes 0.5, not
    // 0.67, and becomes 400 × 300.
    const double s = std::min(*given_w / w, *given_h / h);
    out_w = w * s;
    out_h = h * s;
  } else {
    out_w = *given_w;
    out_h = *given_h;
  }
  return {side(out_w), side(out_h)};
}

PixelSize fit_pixel_bytes(PixelSize size, uint64_t limit) {
  // Four bytes a pixel. The factor below is a square root because it applies to both sides: 4000 ×
  // 3000 takes 48000000 bytes, so a limit of 12000000 gives 0.5 and 2000 × 1500.
  const uint64_t bytes = uint64_t{size.width} * size.height * 4;
  if (bytes <= limit) return size;
  // The factor is rounded down side by side, so the result stays within.
  const double factor = std::sqrt(static_cast<double>(limit) / static_cast<double>(bytes));
  return {std::max<uint32_t>(1, static_cast<uint32_t>(size.width * factor)),
          std::max<uint32_t>(1, static_cast<uint32_t>(size.height * factor))};
}

}  // namespace marlinth::vt::images
