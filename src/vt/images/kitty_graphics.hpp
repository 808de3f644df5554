#pragma once
// Kitty graphics: carrying out a command on the image store. Images are
// transmitted inside the escape code only (raw RGB or RGBA, or PNG, each
// optionally zlib-compressed), stored under the program's id or number,
// placed at the cursor or as virtual placements that placeholder cells
// (U+10EEEE) in the grid show, queried, and deleted by any of the
// protocol's targets. Animation and relative placements are refused.
//
// Units: pixels for images, sources and offsets; cells for columns and rows;
// absolute lines for the cursor and placements, as the image store keeps
// them. Replies are the protocol's: "\x1b_Gi=...;OK\x1b\\" or an error text.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "vt/images/image_file.hpp"
#include "vt/images/image_store.hpp"
#include "vt/images/kitty_command.hpp"

namespace marlinth::vt::images {

// What the terminal tells a command about itself.
struct GraphicsContext {
  uint64_t cursor_line = 0;  // absolute; a cursor above the screen counts as its top
  uint64_t top_line = 0;     // absolute line of the screen's top row
  CellSize cell;             // 0 sides: unknown
  uint16_t cursor_column = 0;
  uint16_t screen_rows = 0;
  bool alternate = false;
};

// After a placement the cursor goes `down` lines (as line feeds do) and then
// `right` columns from where it was.
struct CursorMove {
  uint16_t down = 0;
  uint16_t right = 0;
  friend bool operator==(const CursorMove&, const CursorMove&) = default;
};

// A program's kitty graphics state inside the terminal: the open chunked
// transfer and the counter of ids made for images sent with only a number.
struct KittyGraphics {
  GraphicsTransfer transfer;
  uint32_t number_ids = 0;
};

struct GraphicsOutcome {
  std::optional<std::string> reply;
  std::optional<CursorMove> move;
};

// Carries out the command in `bytes` (the APC string after its "G").
GraphicsOutcome handle_graphics_command(ImageStore& store, KittyGraphics& state,
                                        std::string_view bytes, const GraphicsContext& context);

// Whether decoding builds the pixels or only checks the data.
enum class PixelsWanted : uint8_t { No, Yes };

// The image in a command's data. With PixelsWanted::No raw data is checked
// and not converted (the image is empty); with Yes, raw data larger than
// the store keeps is refused before it is converted.
[[nodiscard]] std::expected<RgbaImage, GraphicsError> decode_graphics_payload(
    const GraphicsCommand& command, GraphicsData data, PixelsWanted wanted);

// Places the stored image `image_key` as `command` asks; a normal placement
// returns how the cursor moves (none with C=1 or for a virtual placement).
[[nodiscard]] std::expected<std::optional<CursorMove>, GraphicsError> place_graphics_image(
    ImageStore& store, const GraphicsCommand& command, uint64_t image_key,
    const GraphicsContext& context);

// Removes what a delete command targets, and for an upper-case target the
// images nothing shows any more.
void delete_graphics(ImageStore& store, const GraphicsCommand& command,
                     const GraphicsContext& context);

}  // namespace marlinth::vt::images
