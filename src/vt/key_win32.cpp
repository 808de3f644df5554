// The Windows console's win32 input mode: every key event, releases
// included, as virtual-key code, scan code, UTF-16 unit and control state.

#include <fmt/format.h>

#include <cctype>

#include "vt/input_encoding.hpp"
#include "vt/key_common.hpp"

namespace marlinth::vt::detail {

namespace {

using namespace modifier;

namespace state {
// Bits of dwControlKeyState in a Windows console key record, or-ed together by control_state. The
// lock-key bits lie between kShift and kEnhanced and are not reported here.
constexpr uint32_t kRightAlt = 0x01;
constexpr uint32_t kLeftAlt = 0x02;
constexpr uint32_t kRightCtrl = 0x04;
constexpr uint32_t kLeftCtrl = 0x08;
constexpr uint32_t kShift = 0x10;
constexpr uint32_t kEnhanced = 0x100;
}  // namespace state

// All zeros mean that no code is known for the key. encode_key_win32 still sends such an event,
// with 0 in both code fields.
struct KeyCodes {
  uint16_t vk = 0;
  uint16_t sc = 0;
  bool enhanced = false;
};

// Several keys exist twice and share a virtual-key code, so `location` decides what tells the
// twins apart: the enhanced flag for Enter, Control, Alt and the navigation keys, the scan code
// for Shift, and both codes for Super.
KeyCodes named_codes(const key::Named& k, KeyLocation location) {
  const bool pad = location == KeyLocation::Numpad;
  const bool right = location == KeyLocation::Right;
  // The navigation block sends enhanced codes; the numpad's keys do not.
  const auto nav = [&](uint16_t vk, uint16_t sc) { return KeyCodes{vk, sc, !pad}; };
  switch (k.key) {
    case NamedKey::Enter:
      // The opposite of `nav`: here the numpad's key is the enhanced one.
      return {13, 28, pad};
    case NamedKey::Tab:
      return {9, 15};
    case NamedKey::Backspace:
      return {8, 14};
    case NamedKey::Escape:
      return {27, 1};
    case NamedKey::Space:
      return {32, 57};
    case NamedKey::Insert:
      return nav(45, 82);
    case NamedKey::Delete:
      return nav(46, 83);
    case NamedKey::Home:
      return nav(36, 71);
    case NamedKey::End:
      return nav(35, 79);
    case NamedKey::PageUp:
      return nav(33, 73);
    case NamedKey::PageDown:
      return nav(34, 81);
    case NamedKey::Up:
      return nav(38, 72);
    case NamedKey::Down:
      return nav(40, 80);
    case NamedKey::Left:
      return nav(37, 75);
    case NamedKey::Right:
      return nav(39, 77);
    case NamedKey::F: {
      const uint8_t n = k.function_number;
      // A number outside F1 to F24 gives the all-zero codes, which also keeps the arithmetic below
      // in range.
      if (n < 1 || n > 24) return {};
      // The scan codes run in separate stretches: F1 to F10 are 59 to 68, F11 and F12 are 87 and
      // 88, F13 to F23 are 100 to 110, and F24 is 118.
      uint16_t sc = 0;
      if (n <= 10)
        sc = static_cast<uint16_t>(58 + n);
      else if (n == 11)
        sc = 87;
      else if (n == 12)
        sc = 88;
      else if (n <= 23)
        sc = static_cast<uint16_t>(100 + (n - 13));
      else
        sc = 118;
      // The virtual-key codes have no gaps: F1 is 112 and F24 is 135.
      return {static_cast<uint16_t>(111 + n), sc};
    }
    case NamedKey::CapsLock:
      return {20, 58};
    case NamedKey::ScrollLock:
      return {145, 70};
    case NamedKey::NumLock:
      // Pause has scan code 69 too, so the enhanced flag matters here.
      return {144, 69, true};
    case NamedKey::PrintScreen:
      return {44, 55, true};
    case NamedKey::Pause:
      return {19, 69};
    case NamedKey::ContextMenu:
      return {93, 93, true};
    case NamedKey::Shift:
      // Right Shift is not an enhanced key; its own scan code is what marks it.
      return {16, static_cast<uint16_t>(right ? 54 : 42)};
    case NamedKey::Control:
      return {17, 29, right};
    case NamedKey::Alt:
      return {18, 56, right};
    case NamedKey::Super: {
      const uint16_t code = right ? 92 : 91;
      return {code, code, true};
    }
    case NamedKey::AltGraph:
      // The same codes as the right Alt key.
      return {18, 56, true};
    case NamedKey::MediaPlay:
    case NamedKey::MediaPause:
    case NamedKey::MediaPlayPause:
      return {179, 34, true};
    case NamedKey::MediaStop:
      return {178, 36, true};
    case NamedKey::MediaTrackNext:
      return {176, 25, true};
    case NamedKey::MediaTrackPrevious:
      return {177, 16, true};
    case NamedKey::AudioVolumeDown:
      return {174, 46, true};
    case NamedKey::AudioVolumeUp:
      return {175, 48, true};
    case NamedKey::AudioVolumeMute:
      return {173, 32, true};
    case NamedKey::Hyper:
    case NamedKey::Meta:
    case NamedKey::MediaFastForward:
    case NamedKey::MediaRewind:
    case NamedKey::MediaRecord:
      return {};
  }
  return {};
}

// Set-1 scan codes of the US layout's letters, a to z.
constexpr uint16_t kLetterScanCodes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                           49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// The US layout's key for a character: its virtual-key and scan codes.
std::optional<KeyCodes> layout_codes(char32_t c) {
  // Both cases of a letter come from one key, so the case is folded before the lookup.
  if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
  if (c >= U'a' && c <= U'z') {
    // Virtual-key codes of letters are the uppercase ASCII values: 'c' gives 67 and scan code 46.
    return KeyCodes{static_cast<uint16_t>(c - U'a' + 'A'), kLetterScanCodes[c - U'a']};
  }
  // Digits are their own virtual-key codes, and the scan codes count along the row from 2: '1'
  // gives 49 and 2, '9' gives 57 and 10. '0' sits after '9' on the keyboard, so it has its own
  // case below.
  if (c >= U'1' && c <= U'9')
    return KeyCodes{static_cast<uint16_t>(c), static_cast<uint16_t>(c - U'1' + 2)};
  switch (c) {
    case U'0':
      return KeyCodes{'0', 11};
    case U' ':
      return KeyCodes{32, 57};
    case U'-':
      return KeyCodes{189, 12};
    case U'=':
      return KeyCodes{187, 13};
    case U'[':
      return KeyCodes{219, 26};
    case U']':
      return KeyCodes{221, 27};
    case U';':
      return KeyCodes{186, 39};
    case U'\'':
      return KeyCodes{222, 40};
    case U'`':
      return KeyCodes{192, 41};
    case U'\\':
      return KeyCodes{220, 43};
    case U',':
      return KeyCodes{188, 51};
    case U'.':
      return KeyCodes{190, 52};
    case U'/':
      return KeyCodes{191, 53};
    default:
      // Shifted characters such as '!' end up here too: the lookup wants the character the key has
      // without Shift.
      return std::nullopt;
  }
}

// Numpad keys have virtual-key codes of their own, so a '5' typed there is 101 with scan code 76,
// not the main row's 53 and 6.
std::optional<KeyCodes> numpad_codes(char32_t c) {
  static constexpr uint16_t kDigitScanCodes[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
  if (c >= U'0' && c <= U'9')
    return KeyCodes{static_cast<uint16_t>(96 + (c - U'0')), kDigitScanCodes[c - U'0']};
  switch (c) {
    case U'*':
      return KeyCodes{106, 55};
    case U'+':
      return KeyCodes{107, 78};
    case U'-':
      return KeyCodes{109, 74};
    case U'.':
      return KeyCodes{110, 83};
    case U'/':
      // Scan code 53 is also the main block's '/', so this one is marked as enhanced.
      return KeyCodes{111, 53, true};
    default:
      return std::nullopt;
  }
}

// The scan code says where the key is and the virtual-key code what it means in the user's layout.
// On a French keyboard the key at US 'q' has layout_key 'q' and bare_key 'a': layout_codes gives
// 81 and 16, then the letter step changes only the first, to 65.
KeyCodes character_codes(const KeyEvent& e) {
  if (e.location == KeyLocation::Numpad) {
    // A numpad character without an entry in numpad_codes falls through to the general lookup.
    if (const auto c = single_char(e.key)) {
      if (const auto codes = numpad_codes(*c)) return *codes;
    }
  }
  KeyCodes codes;
  if (e.layout_key) {
    if (const auto found = layout_codes(*e.layout_key)) codes = *found;
  }
  // The range check has to come before std::isalpha, which is undefined for values that do not fit
  // an unsigned char.
  if (const auto bare = single_char(e.bare_key);
      bare && *bare < 0x80 && std::isalpha(static_cast<int>(*bare))) {
    codes.vk = static_cast<uint16_t>(std::toupper(static_cast<int>(*bare)));
  }
  return codes;
}

std::vector<uint16_t> utf16_units(std::string_view text) {
  std::vector<uint16_t> out;
  for (char32_t c : code_points(text)) {
    if (c >= 0x10000) {
      // A surrogate pair carries the 20 bits left after the subtraction, high ten first: U+1F600
      // leaves 0xF600 and becomes 0xD83D, 0xDE00.
      c -= 0x10000;
      out.push_back(static_cast<uint16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<uint16_t>(c));
    }
  }
  return out;
}

uint32_t control_state(const KeyEvent& e, bool enhanced) {
  uint8_t mods = e.modifiers;
  const auto* k = named(e.key);
  // A modifier key's own bit follows the event, whatever `modifiers` says.
  const auto own = [&](NamedKey which, uint8_t bit) {
    if (!k || k->key != which) return;
    mods = e.state == KeyState::Released ? (mods & ~bit) : (mods | bit);
  };
  // These run before any bit is translated, so that pressing Shift reports Shift as down and
  // releasing it reports it as up.
  own(NamedKey::Shift, kShift);
  own(NamedKey::Control, kCtrl);
  own(NamedKey::Alt, kAlt);
  // The side is known only when the event is for the modifier key itself. With any other key, a
  // held Ctrl or Alt is reported as the left one.
  const bool right = e.location == KeyLocation::Right;
  uint32_t cs = 0;
  if (mods & kShift) cs |= state::kShift;
  if (mods & kCtrl)
    cs |= k && k->key == NamedKey::Control && right ? state::kRightCtrl : state::kLeftCtrl;
  if (mods & kAlt) {
    const bool right_alt =
        k && ((k->key == NamedKey::Alt && right) || k->key == NamedKey::AltGraph);
    cs |= right_alt ? state::kRightAlt : state::kLeftAlt;
  }
  if (enhanced) cs |= state::kEnhanced;
  return cs;
}

}  // namespace

std::string encode_key_win32(const KeyEvent& e) {
  // Nothing is sent for an event with Super held, neither its press nor its release.
  if (e.modifiers & kSuper) return {};
  const bool ctrl = e.modifiers & kCtrl;
  KeyCodes codes;
  std::vector<uint16_t> units;
  if (const auto* k = named(e.key)) {
    codes = named_codes(*k, e.location);
    switch (k->key) {
      case NamedKey::Enter:
        units = {static_cast<uint16_t>(ctrl ? '\n' : '\r')};
        break;
      case NamedKey::Tab:
        // Ctrl+Tab has no character; the empty list becomes a single 0 below.
        if (!ctrl) units = {'\t'};
        break;
      case NamedKey::Backspace:
        units = {static_cast<uint16_t>(ctrl ? 0x08 : 0x7F)};
        break;
      case NamedKey::Escape:
        units = {0x1B};
        break;
      case NamedKey::Space:
        units = {' '};
        break;
      default:
        break;
    }
  } else {
    codes = character_codes(e);
    // Ctrl with a letter sends its C0 control character, taken from the virtual-key code and not
    // from the typed text: C is 67, so the unit is 3.
    if (ctrl && codes.vk >= 'A' && codes.vk <= 'Z') {
      units = {static_cast<uint16_t>(codes.vk - 64)};
    } else {
      units = utf16_units(typed_text(e));
    }
  }
  // Keys without text, such as arrows, still need one record, and the loop below writes one per
  // unit.
  if (units.empty()) units = {0};
  // A release is one record however many units the press had. The line above ensures there is a
  // first unit to keep.
  if (e.state == KeyState::Released) units.resize(1);
  const int down = e.state == KeyState::Released ? 0 : 1;
  const uint32_t cs = control_state(e, codes.enhanced);
  std::string out;
  for (uint16_t unit : units) {
    // Fields: virtual-key code, scan code, character, key down, control state, repeat count. A
    // plain 'a' press is 65;30;97;1;0;1. A character outside the BMP takes two records with the
    // same codes.
    out += fmt::format("\x1b[{};{};{};{};{};1_", codes.vk, codes.sc, unit, down, cs);
  }
  return out;
}

}  // namespace marlinth::vt::detail
