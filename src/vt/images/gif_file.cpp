// GIF files through giflib: the first frame, into 8-bit RGBA.
//
// Records are read one at a time and reading stops after the first image,
// so an animation's later frames are never decoded or held (which reading
// the whole file at once would do).

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "vt/images/image_file.hpp"

namespace marlinth::vt::images::detail {

namespace {

struct Input {
  std::span<const uint8_t> bytes;
  std::size_t position = 0;
};

int read_input(GifFileType* gif, GifByteType* data, int length) {
  auto* input = static_cast<Input*>(gif->UserData);
  const std::size_t n = std::min(static_cast<std::size_t>(std::max(length, 0)),
                                 input->bytes.size() - input->position);
  std::memcpy(data, input->bytes.data() + input->position, n);
  input->position += n;
  return static_cast<int>(n);
}

struct CloseGif {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifFile = std::unique_ptr<GifFileType, CloseGif>;

// The transparent colour index of a graphics control extension, if any.
std::optional<int> transparent_index(GifByteType* extension) {
  GraphicsControlBlock control;
  if (DGifExtensionToGCB(extension[0], extension + 1, &control) != GIF_OK) return std::nullopt;
  if (control.TransparentColor == NO_TRANSPARENT_COLOR) return std::nullopt;
  return control.TransparentColor;
}

// Skips an extension's data blocks, noting a graphics control's transparency.
bool read_extension(GifFileType* gif, std::optional<int>& transparent) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
  if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
    transparent = transparent_index(block);
  while (block) {
    if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
  }
  return true;
}

// Decodes the image whose descriptor was just read onto a transparent canvas
// of the logical screen's size (the frame's own when the screen has none).
std::optional<RgbaImage> read_frame(GifFileType* gif, std::optional<int> transparent,
                                    uint64_t limit) {
  const GifImageDesc& frame = gif->Image;
  if (frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0) return std::nullopt;
  const int canvas_width = gif->SWidth > 0 ? gif->SWidth : frame.Left + frame.Width;
  const int canvas_height = gif->SHeight > 0 ? gif->SHeight : frame.Top + frame.Height;
  const auto bytes =
      rgba_bytes(static_cast<uint64_t>(canvas_width), static_cast<uint64_t>(canvas_height), limit);
  const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!bytes || !map || frame.Width > static_cast<int>(kMaxImageSide)) return std::nullopt;
  RgbaImage image{static_cast<uint32_t>(canvas_width), static_cast<uint32_t>(canvas_height),
                  std::vector<uint8_t>(*bytes)};
  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  // An interlaced frame sends rows in four passes: every 8th from 0, every
  // 8th from 4, every 4th from 2, every 2nd from 1.
  constexpr int kStart[] = {0, 4, 2, 1};
  constexpr int kStep[] = {8, 8, 4, 2};
  const int passes = frame.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int start = frame.Interlace ? kStart[pass] : 0;
    const int step = frame.Interlace ? kStep[pass] : 1;
    for (int y = start; y < frame.Height; y += step) {
      if (DGifGetLine(gif, line.data(), frame.Width) != GIF_OK) return std::nullopt;
      const int row = frame.Top + y;
      const int visible = std::min(frame.Width, canvas_width - frame.Left);
      if (row >= canvas_height || visible <= 0) continue;
      uint8_t* out = image.pixels.data() + (std::size_t(row) * canvas_width + frame.Left) * 4;
      for (int x = 0; x < visible; ++x, out += 4) {
        const int index = line[static_cast<std::size_t>(x)];
        if (index == transparent || index >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[index];
        out[0] = c.Red;
        out[1] = c.Green;
        out[2] = c.Blue;
        out[3] = 0xFF;
      }
    }
  }
  return image;
}

}  // namespace

std::optional<RgbaImage> decode_gif(std::span<const uint8_t> bytes, uint64_t limit) {
  Input input{bytes};
  int error = 0;
  GifFile gif(DGifOpen(&input, read_input, &error));
  if (!gif) return std::nullopt;
  std::optional<int> transparent;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &record) != GIF_OK) return std::nullopt;
    switch (record) {
      case IMAGE_DESC_RECORD_TYPE:
        if (DGifGetImageDesc(gif.get()) != GIF_OK) return std::nullopt;
        return read_frame(gif.get(), transparent, limit);
      case EXTENSION_RECORD_TYPE:
        if (!read_extension(gif.get(), transparent)) return std::nullopt;
        break;
      case TERMINATE_RECORD_TYPE:
      case SCREEN_DESC_RECORD_TYPE:
      case UNDEFINED_RECORD_TYPE:
        return std::nullopt;
    }
  }
}

}  // namespace marlinth::vt::images::detail
