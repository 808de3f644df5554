// PNG files through libpng, into 8-bit RGBA.
//
// libpng reports errors by longjmp. The jump lands in `read_rows`, whose
// frame and libpng's own hold no object with a destructor; the buffers it
// fills belong to the caller's frame, which the jump never crosses.

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "vt/images/image_file.hpp"

namespace marlinth::vt::images::detail {

namespace {

// Ancillary chunks (text, ICC profiles) are read whole or inflated into
// memory; none we need is large, and a bomb of compressed text stops here.
constexpr png_alloc_size_t kChunkLimit = 8u << 20;
// Unknown and text chunks kept in memory at once.
constexpr png_uint_32 kChunkCacheLimit = 128;
// libpng only warns when a chunk's stated length passes `kChunkLimit`, then
// allocates it anyway before reading a byte of it; a 100-byte file can ask
// for 2 GiB. Its own allocations are buffers of one chunk or one row (at
// most 80 KB for the widest 16-bit row we accept), so refusing anything
// larger bounds it for real.
constexpr png_alloc_size_t kAllocationLimit = kChunkLimit + 1;

struct Input {
  std::span<const uint8_t> bytes;
  std::size_t position = 0;
};

void read_input(png_structp png, png_bytep data, png_size_t length) {
  auto* input = static_cast<Input*>(png_get_io_ptr(png));
  if (input->bytes.size() - input->position < length) png_error(png, "truncated");
  std::memcpy(data, input->bytes.data() + input->position, length);
  input->position += length;
}

[[noreturn]] void fail(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void ignore_warning(png_structp, png_const_charp) {}

png_voidp bounded_malloc(png_structp, png_alloc_size_t size) {
  return size > kAllocationLimit ? nullptr : std::malloc(size);
}
void release(png_structp, png_voidp memory) {
  std::free(memory);
}

struct ReadStruct {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~ReadStruct() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Reads the header, sets up the conversion to 8-bit RGBA and sizes `image`
// within `limit`, then reads every row into it. False on any failure.
bool read_rows(png_structp png, png_infop info, uint64_t limit, RgbaImage& image) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const auto bytes = rgba_bytes(width, height, limit);
  if (!bytes) return false;
  const int color = png_get_color_type(png, info);
  if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
  png_set_expand(png);  // palette to RGB, low grey depths to 8 bits, tRNS to alpha
  if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (!(color & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t stride = std::size_t{width} * 4;
  if (png_get_rowbytes(png, info) != stride) return false;
  image.width = width;
  image.height = height;
  if (passes == 1) {
    // Grown a row at a time within the reserved room, so each row is
    // cleared just before libpng writes it, while it is in the cache,
    // rather than the whole image cleared first and written again later.
    image.pixels.reserve(*bytes);
    for (png_uint_32 y = 0; y < height; ++y) {
      image.pixels.resize(stride * (y + 1));
      png_read_row(png, image.pixels.data() + stride * y, nullptr);
    }
  } else {
    // Each pass of an interlaced file fills in more pixels of the same rows.
    image.pixels.resize(*bytes);
    for (int pass = 0; pass < passes; ++pass) {
      for (png_uint_32 y = 0; y < height; ++y)
        png_read_row(png, image.pixels.data() + stride * y, nullptr);
    }
  }
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

std::optional<RgbaImage> decode_png(std::span<const uint8_t> bytes, uint64_t limit) {
  ReadStruct read;
  read.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, fail, ignore_warning, nullptr,
                                      bounded_malloc, release);
  if (!read.png) return std::nullopt;
  read.info = png_create_info_struct(read.png);
  if (!read.info) return std::nullopt;
  png_set_user_limits(read.png, kMaxImageSide, kMaxImageSide);
  png_set_chunk_malloc_max(read.png, kChunkLimit);
  png_set_chunk_cache_max(read.png, kChunkCacheLimit);
  Input input{bytes};
  png_set_read_fn(read.png, &input, read_input);
  RgbaImage image;
  if (!read_rows(read.png, read.info, limit, image)) return std::nullopt;
  return image;
}

}  // namespace marlinth::vt::images::detail
