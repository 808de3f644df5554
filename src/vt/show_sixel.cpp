/*
 * Decodes a sixel and hands its pixels to `place_image`, with a cursor policy chosen from the
 * engine's current modes.
 */
#include "vt/show_sixel.hpp"

#include "vt/engine/modes.hpp"
#include "vt/images/sixel.hpp"

namespace marlinth::vt {

namespace {

CursorPolicy sixel_cursor_policy(uint32_t modes) {
  // Tested first, so display mode wins when both bits are set.
  if (modes & engine::mode::kSixelDisplay) return CursorPolicy::TopLeft;
  return (modes & engine::mode::kSixelCursorRight) ? CursorPolicy::Right : CursorPolicy::Below;
}

}  // namespace

void show_sixel(VtTerminal& terminal, const request::Sixel& sixel) {
  auto image = images::decode_sixel(sixel.params, sixel.data);
  if (!image) return;
  terminal.place_image(image->width, image->height, image->pixels,
                       sixel_cursor_policy(terminal.engine().modes()));
}

}  // namespace marlinth::vt
