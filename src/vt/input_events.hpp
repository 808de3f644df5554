#pragma once
// A client's key and mouse input as the terminal takes it (the records are
// core's, shared with the session protocol), and the modes under which it is
// turned into bytes for the program.
//
// Modifier bits everywhere: 1 shift, 2 alt, 4 ctrl, 8 super, 16 hyper,
// 32 meta, 64 caps lock, 128 num lock. Rows and columns are 0-based.

#include <cstdint>

#include "core/input_events.hpp"

namespace marlinth::vt {

namespace modifier = core::modifier;
namespace key = core::key;
namespace mouse_action = core::mouse_action;
using core::Key;
using core::KeyEvent;
using core::KeyLocation;
using core::KeyState;
using core::MouseAction;
using core::MouseButton;
using core::MouseEvent;
using core::NamedKey;

struct KeyModes {
  bool app_cursor = false;      // DECCKM
  bool app_keypad = false;      // DECKPAM
  bool newline = false;         // LNM
  bool win32_input_on = false;  // 9001
  uint8_t kitty_flags = 0;      // 1 disambiguate, 2 event types, 4 alternates, 8 all keys, 16 text
  uint8_t modify_other_keys = 0;  // 0-2
};

struct MouseModes {
  bool clicks = false;  // 1000
  bool drag = false;    // 1002
  bool motion = false;  // 1003
  bool sgr = false;     // 1006
  bool utf8 = false;    // 1005
};

}  // namespace marlinth::vt
