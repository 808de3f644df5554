// Kitty graphics commands from the program: the terminal's side (cursor,
// screen and cell size in, replies and the cursor move out).

#include <algorithm>
#include <string>

#include "vt/vt_terminal.hpp"

namespace marlinth::vt {

void VtTerminal::answer_kitty_graphics(std::string_view bytes, FeedOutput& out) {
  // A placement sits at the cursor, which must be where the output before
  // the command left it: what an open synchronized update holds is played
  // first.
  if (engine_->synchronized_update_active()) engine_->end_synchronized_update();
  const auto cursor = engine_->cursor();
  images::GraphicsContext context;
  context.cursor_line = cursor_line();
  context.top_line = engine_->top_line().value;
  context.cell = {size_.cell_width, size_.cell_height};
  context.cursor_column = static_cast<uint16_t>(std::clamp(cursor.col.value, 0, 65535));
  context.screen_rows = static_cast<uint16_t>(std::clamp(engine_->rows().value, 0, 65535));
  context.alternate = engine_->alternate_screen();
  bytes.remove_prefix(std::min<std::size_t>(bytes.size(), 1));  // the "G"
  const auto outcome = handle_graphics_command(images_, kitty_, bytes, context);
  if (outcome.reply) out.replies += *outcome.reply;
  if (!outcome.move) return;
  // Down as line feeds go (scrolling at the bottom margin), then right of
  // the column the cursor had, as far as the screen allows.
  if (outcome.move->down > 0) engine_->feed(std::string(outcome.move->down, '\n'));
  engine_->move_cursor(engine_->cursor().row,
                       cursor.col + engine::ColumnCount{outcome.move->right});
}

}  // namespace marlinth::vt
