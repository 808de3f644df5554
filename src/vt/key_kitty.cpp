// The kitty keyboard protocol with its progressive-enhancement flags.

#include <fmt/format.h>

#include "base/unicode.hpp"
#include "vt/input_encoding.hpp"
#include "vt/key_common.hpp"

namespace marlinth::vt::detail {

namespace {

namespace flag {
constexpr uint8_t kEventTypes = 2;
constexpr uint8_t kAlternates = 4;
constexpr uint8_t kAllKeys = 8;
constexpr uint8_t kText = 16;
}  // namespace flag

// How a functional key is written.
enum class Form : uint8_t { None, Letter, Tilde, Code, Text };
// Form says which sequence `encode_named` builds from `value`. The default, None, means the key
// has no encoding here and nothing is sent.
struct Functional {
  Form form = Form::None;
  uint32_t value = 0;  // the letter, the tilde number or the code
  bool numpad = false;
};

Functional letter(char c) {
  return {Form::Letter, static_cast<uint32_t>(c)};
}
Functional tilde(uint32_t n) {
  return {Form::Tilde, n};
}
Functional code(uint32_t c, bool numpad = false) {
  return {Form::Code, c, numpad};
}

// `all_keys`: lock and modifier keys exist only with flag 8.
Functional functional(const key::Named& k, KeyLocation location, bool all_keys) {
  const bool pad = location == KeyLocation::Numpad;
  const bool right = location == KeyLocation::Right;
  // Right-hand modifiers sit six codes above their left-hand twins: left Shift is 57441 and right
  // Shift 57441 + 6 = 57447. A key whose location is neither left nor right reports the left code.
  const auto modifier_key = [&](uint32_t left_code) {
    return all_keys ? code(left_code + (right ? 6 : 0)) : Functional{};
  };
  switch (k.key) {
    case NamedKey::Enter:
      return pad ? code(57414, true) : code(13);
    case NamedKey::Tab:
      return code(9);
    case NamedKey::Backspace:
      return code(127);
    case NamedKey::Escape:
      return code(27);
    case NamedKey::Space:
      // Space is a named key that types text, so it leaves the functional path and is handled by
      // `encode_text_key` like a character.
      return {Form::Text, U' '};
    case NamedKey::Up:
      // Keypad keys get codes of their own. The `numpad` mark lets `encode_named` still send the
      // legacy bytes when no modifier is held and flag 8 is off.
      return pad ? code(57419, true) : letter('A');
    case NamedKey::Down:
      return pad ? code(57420, true) : letter('B');
    case NamedKey::Right:
      return pad ? code(57418, true) : letter('C');
    case NamedKey::Left:
      return pad ? code(57417, true) : letter('D');
    case NamedKey::Home:
      return pad ? code(57423, true) : letter('H');
    case NamedKey::End:
      return pad ? code(57424, true) : letter('F');
    case NamedKey::Insert:
      return pad ? code(57425, true) : tilde(2);
    case NamedKey::Delete:
      return pad ? code(57426, true) : tilde(3);
    case NamedKey::PageUp:
      return pad ? code(57421, true) : tilde(5);
    case NamedKey::PageDown:
      return pad ? code(57422, true) : tilde(6);
    case NamedKey::F: {
      const uint8_t n = k.function_number;
      if (n == 1) return letter('P');
      if (n == 2) return letter('Q');
      if (n == 4) return letter('S');
      // F3 breaks the P, Q, S run because `ESC [ ... R` is also the form of a cursor position
      // report, which a program could not tell apart.
      if (n == 3) return tilde(13);
      if (n == 5) return tilde(15);
      // F6 to F10 are 17 to 21, so F8 is 17 + 2 = 19. Number 16 is skipped before this run and 22
      // after it.
      if (n >= 6 && n <= 10) return tilde(17u + (n - 6u));
      if (n == 11) return tilde(23);
      if (n == 12) return tilde(24);
      // F13 is 57376 and F35 is 57376 + 22 = 57398. Number 0 and anything above 35 fall through to
      // no encoding.
      if (n >= 13 && n <= 35) return code(57376u + (n - 13u));
      return {};
    }
    case NamedKey::CapsLock:
      return all_keys ? code(57358) : Functional{};
    case NamedKey::ScrollLock:
      return all_keys ? code(57359) : Functional{};
    case NamedKey::NumLock:
      return all_keys ? code(57360) : Functional{};
    case NamedKey::PrintScreen:
      return code(57361);
    case NamedKey::Pause:
      return code(57362);
    case NamedKey::ContextMenu:
      return code(57363);
    case NamedKey::Shift:
      return modifier_key(57441);
    case NamedKey::Control:
      return modifier_key(57442);
    case NamedKey::Alt:
      return modifier_key(57443);
    case NamedKey::Super:
      return modifier_key(57444);
    case NamedKey::Hyper:
      return modifier_key(57445);
    case NamedKey::Meta:
      return modifier_key(57446);
    case NamedKey::AltGraph:
      return all_keys ? code(57453) : Functional{};
    case NamedKey::MediaPlay:
      return code(57428);
    case NamedKey::MediaPause:
      return code(57429);
    case NamedKey::MediaPlayPause:
      return code(57430);
    case NamedKey::MediaStop:
      return code(57432);
    case NamedKey::MediaFastForward:
      return code(57433);
    case NamedKey::MediaRewind:
      return code(57434);
    case NamedKey::MediaTrackNext:
      return code(57435);
    case NamedKey::MediaTrackPrevious:
      return code(57436);
    case NamedKey::MediaRecord:
      return code(57437);
    case NamedKey::AudioVolumeDown:
      return code(57438);
    case NamedKey::AudioVolumeUp:
      return code(57439);
    case NamedKey::AudioVolumeMute:
      return code(57440);
  }
  return {};
}

// Numpad characters have codes of their own.
std::optional<uint32_t> numpad_code(char32_t c) {
  // Keypad 7 gives 57399 + 7 = 57406.
  if (c >= U'0' && c <= U'9') return 57399u + (c - U'0');
  switch (c) {
    case U'.':
      return 57409;
    case U'/':
      return 57410;
    case U'*':
      return 57411;
    case U'-':
      return 57412;
    case U'+':
      return 57413;
    case U'=':
      return 57415;
    case U',':
      return 57416;
    default:
      return std::nullopt;
  }
}

bool has_control(const std::vector<char32_t>& cps) {
  for (char32_t c : cps) {
    // Covers the C0 range, DEL and the C1 range. Text holding one of these must not go out as
    // plain text, or it would read as a control byte instead of a key.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  }
  return false;
}

char32_t lower_case(char32_t c) {
  std::u32string lower;
  base::append_lowercase(lower, c);
  // The sequence has room for one key code, so a character whose lower case is not exactly one
  // code point is kept as it is.
  return lower.size() == 1 ? lower[0] : c;
}

// Encodes one event. It keeps references to the event and the modes, so both must outlive it;
// `encode_key_kitty` uses it as a temporary within a single expression.
class KittyEncoder {
 public:
  KittyEncoder(const KeyEvent& e, const KeyModes& modes) : e_(e), modes_(modes) {}

  std::string encode() {
    if (released() && !(flags() & flag::kEventTypes)) return {};
    if (const auto* k = named(e_.key)) return encode_named(*k);
    // The bare key supplies the key code and the produced key the shifted alternate, so shift+a
    // can be reported as a with A beside it.
    return encode_text_key(single_char(e_.bare_key), single_char(e_.key), "");
  }

 private:
  uint8_t flags() const { return modes_.kitty_flags; }
  bool released() const { return e_.state == KeyState::Released; }
  bool all_keys() const { return flags() & flag::kAllKeys; }
  // The event type follows the modifier number after a colon. A press is the protocol's default
  // and has no suffix; without flag 2 a repeat looks the same as a press.
  std::string suffix() const {
    if (!(flags() & flag::kEventTypes)) return {};
    if (e_.state == KeyState::Repeated) return ":2";
    if (e_.state == KeyState::Released) return ":3";
    return {};
  }
  // Passes the same modes on, so application cursor mode still turns an unmodified Up into `ESC O
  // A`.
  std::string legacy() const { return released() ? std::string() : encode_key_legacy(e_, modes_); }

  std::string encode_named(const key::Named& k) {
    const Functional f = functional(k, e_.location, all_keys());
    if (f.form == Form::Text) return encode_text_key(f.value, f.value, " ");
    if (f.form == Form::None) return {};
    const bool legacy_form = f.form == Form::Letter || f.form == Form::Tilde || f.numpad;
    if (legacy_form && e_.modifiers == 0 && !all_keys()) return legacy();
    // These three keep their plain bytes so that a shell stays usable if a program exits with the
    // protocol still on. Escape is left out on purpose of disambiguation: unmodified, it becomes
    // `ESC [ 27 u`, distinct from the start of a sequence.
    const bool plain_edit =
        k.key == NamedKey::Enter || k.key == NamedKey::Tab || k.key == NamedKey::Backspace;
    if (plain_edit && !f.numpad && e_.modifiers == 0 && !all_keys()) return legacy();
    const std::string sfx = suffix();
    // The modifier field can be left out only when there is neither a modifier nor an event
    // suffix, as the suffix has to hang on that field.
    const bool bare = e_.modifiers == 0 && sfx.empty();
    switch (f.form) {
      case Form::Letter:
        if (bare) return fmt::format("\x1b[{}", static_cast<char>(f.value));
        // The protocol sends the modifier bits plus one: ctrl+Up is 4 + 1, giving `ESC [ 1 ; 5 A`.
        // The cast makes fmt print the letter rather than its number, 65.
        return fmt::format("\x1b[1;{}{}{}", e_.modifiers + 1, sfx, static_cast<char>(f.value));
      case Form::Tilde:
        if (bare) return fmt::format("\x1b[{}~", f.value);
        return fmt::format("\x1b[{};{}{}~", f.value, e_.modifiers + 1, sfx);
      // Text and None returned earlier, so only coded keys reach this.
      default:
        return csi_u(f.value, std::nullopt, std::nullopt);
    }
  }

  // `fallback`: the text when the event carries none (a space for Space).
  std::string encode_text_key(std::optional<char32_t> bare, std::optional<char32_t> produced,
                              std::string_view fallback) {
    const std::string text = e_.text.value_or(std::string(fallback));
    const auto text_cps = code_points(text);
    // Tested before the plain-text branch, which would otherwise send a modified or flag 8 keypad
    // digit as if it came from the main row.
    if (e_.location == KeyLocation::Numpad && produced) {
      if (const auto pad = numpad_code(*produced)) {
        if (e_.modifiers == 0 && !all_keys()) return legacy();
        return csi_u(*pad, std::nullopt, std::nullopt);
      }
    }
    // Shift is bit 1, so the comparison admits no modifier or shift alone. Text that is empty or
    // holds a control character goes on to the escape form.
    if (!all_keys() && e_.modifiers <= modifier::kShift && !text.empty() &&
        !has_control(text_cps)) {
      return released() ? std::string() : text;
    }
    // Without exactly one bare character there is no key code to report, so nothing is sent.
    if (!bare) return {};
    const char32_t code_point = lower_case(*bare);
    std::optional<char32_t> shifted;
    // The shifted alternate is kept only when shift is held and really changes the character:
    // shift+a has code 97 and alternate 65.
    if ((e_.modifiers & modifier::kShift) && produced && *produced != code_point)
      shifted = produced;
    std::optional<char32_t> base_key;
    // A layout key equal to the key code would add nothing, so it is dropped.
    if (e_.layout_key && *e_.layout_key != code_point) base_key = e_.layout_key;
    return csi_u(code_point, shifted, base_key);
  }

  std::string csi_u(uint32_t code_point, std::optional<char32_t> shifted,
                    std::optional<char32_t> base_key) const {
    std::string out = fmt::format("\x1b[{}", code_point);
    if (flags() & flag::kAlternates) {
      if (shifted && base_key) {
        out += fmt::format(":{}:{}", static_cast<uint32_t>(*shifted),
                           static_cast<uint32_t>(*base_key));
      } else if (shifted) {
        out += fmt::format(":{}", static_cast<uint32_t>(*shifted));
      } else if (base_key) {
        // The empty field keeps the base key in third place. Ctrl on a Cyrillic с (1089) whose
        // layout key is c (99) gives `ESC [ 1089 :: 99 ; 5 u`.
        out += fmt::format("::{}", static_cast<uint32_t>(*base_key));
      }
    }
    const std::string sfx = suffix();
    // Text is attached only when flags 8 and 16 are both set, and not to a release, which types
    // nothing.
    const bool with_text = (flags() & flag::kAllKeys) && (flags() & flag::kText) && !released() &&
                           e_.text && !e_.text->empty();
    // Fields go by position, so text forces the modifier field even when no modifier is held: a
    // plain a gives `ESC [ 97 ; 1 ; 97 u`.
    if (!sfx.empty() || e_.modifiers != 0 || with_text) {
      out += fmt::format(";{}{}", e_.modifiers + 1, sfx);
    }
    if (with_text) {
      out += ";";
      bool first = true;
      // Text of several code points stays in one field, joined by colons.
      for (char32_t c : code_points(*e_.text)) {
        out += fmt::format("{}{}", first ? "" : ":", static_cast<uint32_t>(c));
        first = false;
      }
    }
    return out + "u";
  }

  const KeyEvent& e_;
  const KeyModes& modes_;
};

}  // namespace

std::string encode_key_kitty(const KeyEvent& e, const KeyModes& modes) {
  return KittyEncoder(e, modes).encode();
}

}  // namespace marlinth::vt::detail
