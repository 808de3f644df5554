// The legacy xterm keyboard encoding, with application cursor and keypad
// modes, line-feed mode and modifyOtherKeys.

#include <fmt/format.h>

#include <array>

#include "vt/input_encoding.hpp"
#include "vt/key_common.hpp"

namespace marlinth::vt::detail {

namespace {

using namespace modifier;

// The C0 byte ctrl gives a character, if it has one.
std::optional<char> ctrl_byte(char32_t c) {
  switch (c) {
    case U' ':
    case U'2':
    case U'@':
      // NUL is a real result, distinct from nullopt, which means ctrl has no byte for this
      // character.
      return '\x00';
    case U'/':
    case U'7':
    case U'_':
      return '\x1f';
    case U'3':
    case U'[':
      return '\x1b';
    case U'4':
    case U'\\':
      return '\x1c';
    case U'5':
    case U']':
      return '\x1d';
    case U'6':
    case U'^':
      return '\x1e';
    case U'8':
    case U'?':
      return '\x7f';
    default:
      break;
  }
  // Both cases map to the same byte: c and C give 3.
  if (c >= U'a' && c <= U'z') return static_cast<char>(c - U'a' + 1);
  if (c >= U'A' && c <= U'Z') return static_cast<char>(c - U'A' + 1);
  return std::nullopt;
}

std::string with_alt(uint8_t mods, std::string bytes) {
  return (mods & kAlt) ? "\x1b" + bytes : bytes;
}

// xterm's modifyOtherKeys form, when the level in force applies: level 1
// where the caller says, level 2 for any modifier beyond shift, or shift on
// the keys that otherwise cannot carry it.
std::optional<std::string> modify_other_keys(const KeyEvent& e, const KeyModes& modes,
                                             uint32_t code, bool level1, bool shift_special) {
  bool applies = false;
  if (modes.modify_other_keys == 1) applies = level1;
  // Shift is bit 1, so a value above 1 means some other modifier bit is set.
  if (modes.modify_other_keys == 2)
    applies = e.modifiers > 1 || (shift_special && (e.modifiers & kShift));
  // Nullopt tells the caller to send its ordinary bytes; level 0 ends here too.
  if (!applies) return std::nullopt;
  return fmt::format("\x1b[27;{};{}~", e.modifiers + 1, code);
}

// `space` stands in for the character, because Space arrives as a named key from which
// `single_char` gets nothing.
std::string encode_char(const KeyEvent& e, const KeyModes& modes, bool space) {
  const uint8_t mods = e.modifiers;
  const auto ch = space ? std::optional<char32_t>(U' ') : single_char(e.key);
  const bool ctrl = mods & kCtrl;
  std::optional<char> cb;
  if (ctrl) {
    if (ch) cb = ctrl_byte(*ch);
    if (!cb) {
      // When the produced character has no control byte, the bare key is tried: ctrl with a double
      // quote typed on the 2 key still gives the NUL of 2.
      if (const auto bare = space ? std::optional<char32_t>(U' ') : single_char(e.bare_key)) {
        cb = ctrl_byte(*bare);
      }
    }
  }
  if (cb) {
    if (ch) {
      // At level 1 a key with a control byte keeps it unless shift is held, so ctrl+c stays byte 3
      // while ctrl+shift+c, producing C, becomes `ESC [ 27 ; 6 ; 67 ~`. Space is exempt and stays
      // NUL.
      const bool level1 = (mods & kShift) && *ch != U' ';
      if (auto m = modify_other_keys(e, modes, *ch, level1, space)) return *m;
    }
    // Built by length, since a C string would lose the NUL.
    return with_alt(mods, std::string(1, *cb));
  }
  if (ch) {
    // No control byte exists here, so ctrl alone is enough at level 1: ctrl+1 gives `ESC [ 27 ; 5
    // ; 49 ~`. At level 0 it just types 1.
    if (auto m = modify_other_keys(e, modes, *ch, ctrl, space)) return *m;
  }
  // A named Space has no characters for `typed_text` to fall back on, so the space is supplied
  // here.
  const std::string text = space && !e.text ? std::string(" ") : typed_text(e);
  return with_alt(mods, text);
}

// Application keypad mode: ESC O and a letter for the keypad's characters.
std::optional<char> keypad_letter(char32_t c) {
  switch (c) {
    case U'*':
      return 'j';
    case U'+':
      return 'k';
    case U',':
    case U'.':
      return 'n';
    case U'-':
      return 'm';
    case U'/':
      return 'o';
    case U'=':
      return 'X';
    default:
      break;
  }
  // The digits 0 to 9 run from p to y.
  if (c >= U'0' && c <= U'9') return static_cast<char>('p' + (c - U'0'));
  return std::nullopt;
}

std::string cursor_key(const KeyEvent& e, const KeyModes& modes, char letter) {
  // Application mode changes only the unmodified form, as the `ESC O` form has no field for a
  // modifier.
  if (e.modifiers == 0) return fmt::format("\x1b{}{}", modes.app_cursor ? 'O' : '[', letter);
  return fmt::format("\x1b[1;{}{}", e.modifiers + 1, letter);
}

std::string tilde_key(const KeyEvent& e, int number) {
  if (e.modifiers == 0) return fmt::format("\x1b[{}~", number);
  return fmt::format("\x1b[{};{}~", number, e.modifiers + 1);
}

std::string function_key(const KeyEvent& e, uint8_t n) {
  // Indexed by n - 5, so the 16 entries must match F5 to F20. The numbers have gaps and cannot be
  // computed: F11 is entry 6, which is 23.
  static constexpr std::array<int, 16> kNumbers{15, 17, 18, 19, 20, 21, 23, 24,
                                                25, 26, 28, 29, 31, 32, 33, 34};
  if (n >= 1 && n <= 4) {
    const char letter = static_cast<char>('P' + (n - 1));
    if (e.modifiers == 0) return fmt::format("\x1bO{}", letter);
    return fmt::format("\x1b[1;{}{}", e.modifiers + 1, letter);
  }
  if (n >= 5 && n <= 20) return tilde_key(e, kNumbers[n - 5]);
  // F0 and keys above F20 send nothing.
  return {};
}

// Enter, Tab, Backspace and Escape: modifyOtherKeys first, else the key's
// bytes with ESC for alt.
std::string edit_key(const KeyEvent& e, const KeyModes& modes, uint32_t code, std::string bytes,
                     bool try_modify = true) {
  const uint8_t mods = e.modifiers;
  if (try_modify) {
    // Shift or ctrl triggers level 1; alt alone keeps its ESC prefix there and changes form only
    // at level 2.
    if (auto m = modify_other_keys(e, modes, code, (mods & (kShift | kCtrl)) != 0, true)) return *m;
  }
  return with_alt(mods, std::move(bytes));
}

std::string encode_named(const KeyEvent& e, const KeyModes& modes, const key::Named& k) {
  const uint8_t mods = e.modifiers;
  switch (k.key) {
    case NamedKey::Enter:
      return edit_key(e, modes, 13, modes.newline ? "\r\n" : "\r");
    case NamedKey::Tab:
      // Back-tab needs shift and nothing else. With modifyOtherKeys at level 1 or 2, `edit_key`
      // sends `ESC [ 27 ; 2 ; 9 ~` instead.
      return edit_key(e, modes, 9, mods == kShift ? "\x1b[Z" : "\t");
    case NamedKey::Backspace: {
      // Ctrl+Backspace is BS at every modifyOtherKeys level, as `try_modify` is off for it; adding
      // shift brings back DEL and the modified form.
      const bool bs = (mods & kCtrl) && !(mods & kShift);
      return edit_key(e, modes, 127, bs ? "\x08" : "\x7f", !bs);
    }
    case NamedKey::Escape:
      return edit_key(e, modes, 27, "\x1b");
    case NamedKey::Space:
      return encode_char(e, modes, true);
    case NamedKey::Up:
      return cursor_key(e, modes, 'A');
    case NamedKey::Down:
      return cursor_key(e, modes, 'B');
    case NamedKey::Right:
      return cursor_key(e, modes, 'C');
    case NamedKey::Left:
      return cursor_key(e, modes, 'D');
    case NamedKey::Home:
      return cursor_key(e, modes, 'H');
    case NamedKey::End:
      return cursor_key(e, modes, 'F');
    case NamedKey::Insert:
      return tilde_key(e, 2);
    case NamedKey::Delete:
      return tilde_key(e, 3);
    case NamedKey::PageUp:
      return tilde_key(e, 5);
    case NamedKey::PageDown:
      return tilde_key(e, 6);
    case NamedKey::ContextMenu:
      return tilde_key(e, 29);
    case NamedKey::F:
      return function_key(e, k.function_number);
    default:
      return {};
  }
}

}  // namespace

std::string encode_key_legacy(const KeyEvent& e, const KeyModes& modes) {
  if (e.state == KeyState::Released || (e.modifiers & kSuper)) return {};
  // Must come before the general character path, which would send the plain digit. A keypad
  // character without a letter falls through to that path.
  if (e.modifiers == 0 && modes.app_keypad && e.location == KeyLocation::Numpad) {
    if (const auto c = single_char(e.key)) {
      if (const auto letter = keypad_letter(*c)) return fmt::format("\x1bO{}", *letter);
    }
    // Takes precedence over line-feed mode, which `encode_named` applies to Enter.
    if (is_named(e.key, NamedKey::Enter)) return "\x1bOM";
  }
  if (std::holds_alternative<key::Character>(e.key)) return encode_char(e, modes, false);
  if (const auto* k = named(e.key)) return encode_named(e, modes, *k);
  // Unidentified: the text it types, unless ctrl is held.
  if (e.modifiers & kCtrl) return {};
  return with_alt(e.modifiers, typed_text(e));
}

}  // namespace marlinth::vt::detail
