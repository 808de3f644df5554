#pragma once
// What the engine's owner chooses when creating a terminal and may change
// later with `Terminal::set_options`.

#include <cstddef>

#include "vt/engine/cursor_style.hpp"

namespace marlinth::vt::engine {

struct TerminalOptions {
  std::size_t scrollback = 10000;  // lines of scrollback on the normal screen
  bool kitty_keyboard = true;      // programs may use the kitty keyboard flags
  CursorStyle default_cursor;      // the cursor when the program set no style
};

}  // namespace marlinth::vt::engine
