#pragma once
// How the session creates its terminal object.

#include <cstdint>

#include "core/palette.hpp"

namespace marlinth::vt {

struct TerminalOptions {
  core::Palette palette = core::default_palette();  // theme colours
  uint64_t scrollback = 10000;                      // lines of scrollback kept
  bool kitty_keyboard = true;        // programs may turn on the kitty keyboard protocol
  bool decrqcra = false;             // DECRQCRA is answered (a test hook)
  bool grapheme_clustering = false;  // mode 2027 is forced on
  bool win32_input = false;          // follow win32-input-mode (9001)
  uint8_t cursor_shape = 0;          // default cursor: 0 block, 1 underline, 2 beam
};

}  // namespace marlinth::vt
