/*
 * Picks one of three encoders from the modes alone and returns its bytes unchanged; the kitty
 * encoder may itself fall back to the legacy one.
 */
#include "vt/input_encoding.hpp"

namespace marlinth::vt {

std::string encode_key(const KeyEvent& event, const KeyModes& modes) {
  if (modes.win32_input_on && modes.kitty_flags == 0 && modes.modify_other_keys == 0) {
    return detail::encode_key_win32(event);
  }
  if (modes.kitty_flags != 0) return detail::encode_key_kitty(event, modes);
  return detail::encode_key_legacy(event, modes);
}

}  // namespace marlinth::vt
