#pragma once
// Turns a client's key, mouse and paste input into the bytes the program
// reads, under the modes the program switched on. Pure functions; an empty
// result means nothing is sent.
//
// Keys: win32 input mode when it is on and neither the kitty protocol nor
// modifyOtherKeys is; else the kitty protocol when any of its flags is set;
// else the legacy xterm encoding (with modifyOtherKeys).

#include <string>
#include <string_view>

#include "vt/input_events.hpp"

namespace marlinth::vt {

enum class BracketedPaste : uint8_t { Off, On };

std::string encode_key(const KeyEvent& event, const KeyModes& modes);
std::string encode_mouse(const MouseEvent& event, const MouseModes& modes);
// Pasted text made safe to type: line ends become CR, controls other than
// TAB and CR are removed, and with bracketed paste it is wrapped in the
// paste brackets.
std::string paste_text(std::string_view text, BracketedPaste bracketed);

namespace detail {
std::string encode_key_legacy(const KeyEvent& event, const KeyModes& modes);
std::string encode_key_kitty(const KeyEvent& event, const KeyModes& modes);
std::string encode_key_win32(const KeyEvent& event);
}  // namespace detail

}  // namespace marlinth::vt
