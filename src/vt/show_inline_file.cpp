// OSC 1337 files: a complete file marked inline is decoded, sized against
// the screen and placed at the cursor. Whatever fails shows nothing and
// tells the program nothing.

#include <span>

#include "vt/images/image_file.hpp"
#include "vt/images/image_scale.hpp"
#include "vt/images/inline_file.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::vt {

void VtTerminal::answer_inline_file(request::InlineFile& request) {
  if (request.file) {
    show_inline_file(std::move(*request.file));
    return;
  }
  const auto command = images::parse_inline_file(request.text);
  if (!command) return;
  if (auto file = inline_files_.take(*command)) show_inline_file(std::move(*file));
}

void VtTerminal::show_inline_file(images::ReceivedFile file) {
  if (!file.args.inline_shown || !file.bytes) return;
  const images::FileArgs args = file.args;
  auto image = images::decode_image_file(
      std::span(reinterpret_cast<const uint8_t*>(file.bytes->data()), file.bytes->size()),
      images::kImageStoreLimit);
  file.bytes.reset();  // the file's bytes go before any scaled copy is made
  if (!image) return;
  const images::CellSize cell = images::known_cell_size({size_.cell_width, size_.cell_height});
  const images::PixelSize available{static_cast<uint32_t>(engine_->cols().value) * cell.width,
                                    static_cast<uint32_t>(engine_->rows().value) * cell.height};
  // However large the arguments ask, the drawn pixels fit the store.
  const images::PixelSize drawn = images::fit_pixel_bytes(
      inline_image_size(args, {image->width, image->height}, available, {cell.width, cell.height}),
      images::kImageStoreLimit);
  if (drawn != images::PixelSize{image->width, image->height})
    image = images::scale_rgba(*image, drawn.width, drawn.height);
  place_image(image->width, image->height, image->pixels,
              args.keep_cursor ? CursorPolicy::Stay : CursorPolicy::Right);
}

}  // namespace marlinth::vt
