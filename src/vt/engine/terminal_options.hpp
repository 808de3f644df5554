#pragma once
// What the engine's owner chooses when creating a terminal and may change
// later with `Terminal::set_options`.

#include <cstddef>
#include <string>

#include "vt/engine/cursor_style.hpp"

namespace marlinth::vt::engine {

struct TerminalOptions {
  std::size_t scrollback = 10000;  // lines of scrollback on the normal screen
  bool kitty_keyboard = true;      // programs may use the kitty keyboard flags
  CursorStyle default_cursor;      // the cursor when the program set no style
  // The answer to primary device attributes (CSI c): what the owner says the
  // terminal is, since the features it offers are partly the owner's.
  std::string primary_device_attributes = "\x1b[?6c";
  // Programs may turn on win32-input-mode (9001); otherwise the mode is
  // unknown to the engine.
  bool win32_input = false;
};

}  // namespace marlinth::vt::engine
