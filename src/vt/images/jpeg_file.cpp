// JPEG files through libjpeg-turbo, into 8-bit RGBA.
//
// libjpeg reports errors through `error_exit`, which here longjmps to
// `read_scanlines`; that frame and libjpeg's own hold no object with a
// destructor, and the buffer it fills belongs to the caller's frame.

// jpeglib.h uses size_t and FILE without including their headers.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <climits>
#include <csetjmp>

#include "vt/images/image_file.hpp"

namespace marlinth::vt::images::detail {

namespace {

// A progressive file may hold any number of scans, each a pass over the
// whole image; a few hundred bytes of crafted scans would keep the decoder
// busy for minutes. Real encoders write about ten.
constexpr int kScanLimit = 500;

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void fail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Warnings mean damaged data (a premature end, corrupt entropy data): such a
// file is refused like an error, not shown half grey.
void on_message(j_common_ptr info, int level) {
  if (level < 0) fail(info);
}

void check_scans(j_common_ptr info) {
  if (info->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kScanLimit)
    fail(info);
}

struct Decompress {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  jpeg_progress_mgr progress{};
  ~Decompress() { jpeg_destroy_decompress(&info); }
};

// Adobe's CMYK files store the inks inverted: the colour is channel × black.
void cmyk_to_rgba(uint8_t* row, std::size_t width) {
  for (std::size_t x = 0; x < width; ++x) {
    uint8_t* p = row + 4 * x;
    const unsigned k = p[3];
    p[0] = static_cast<uint8_t>(p[0] * k / 255);
    p[1] = static_cast<uint8_t>(p[1] * k / 255);
    p[2] = static_cast<uint8_t>(p[2] * k / 255);
    p[3] = 0xFF;
  }
}

bool read_scanlines(Decompress& d, std::span<const uint8_t> bytes, uint64_t limit,
                    RgbaImage& image) {
  j_decompress_ptr info = &d.info;
  if (setjmp(d.errors.jump)) return false;
  jpeg_create_decompress(info);
  info->progress = &d.progress;
  jpeg_mem_src(info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return false;
  const auto pixel_bytes = rgba_bytes(info->image_width, info->image_height, limit);
  if (!pixel_bytes) return false;
  // The decoder's whole-image buffers (a progressive file's coefficients)
  // get what the budget leaves beside the pixels; past it libjpeg fails
  // rather than use files. (0 would mean no bound at all.)
  info->mem->max_memory_to_use =
      static_cast<long>(std::clamp<uint64_t>(limit - *pixel_bytes, 1, LONG_MAX));
  const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
  info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(info);
  if (info->output_width != info->image_width || info->output_height != info->image_height ||
      info->output_components != 4)
    return false;
  image.pixels.resize(*pixel_bytes);
  image.width = info->output_width;
  image.height = info->output_height;
  const std::size_t stride = std::size_t{image.width} * 4;
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = image.pixels.data() + stride * info->output_scanline;
    if (jpeg_read_scanlines(info, &row, 1) != 1) return false;
    if (cmyk) cmyk_to_rgba(row, image.width);
  }
  jpeg_finish_decompress(info);
  return true;
}

}  // namespace

std::optional<RgbaImage> decode_jpeg(std::span<const uint8_t> bytes, uint64_t limit) {
  Decompress d;
  d.info.err = jpeg_std_error(&d.errors.base);
  d.errors.base.error_exit = fail;
  d.errors.base.emit_message = on_message;
  d.progress.progress_monitor = check_scans;
  RgbaImage image;
  if (!read_scanlines(d, bytes, limit, image)) return std::nullopt;
  return image;
}

}  // namespace marlinth::vt::images::detail
