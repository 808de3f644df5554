#pragma once
// Key binding texts ("Ctrl+Shift+C", "Cmd+Alt+Left", "F5", "none") and their
// parser.
//
// A binding is modifier words and one key joined by "+", in any order, with
// blanks allowed around each part; words and key names ignore letter case.
// The key is one of 15 named keys, a function key F1 to F35, or one
// character (held in its full lower-case form: "A" is "a"; a symbol stays the
// character written, so Ctrl+{ and Ctrl+Shift+[ differ). "plus" names the "+"
// key, and a text ending in "++" ends with it. A character key needs Cmd, Ctrl
// or Alt, so plain typing always reaches the program. Settings keep the
// text; parsing is only a check.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace marlinth::config {

// Only the keys a binding may name; core::NamedKey is every key a keyboard sends.
enum class NamedKey : uint8_t {
  Enter,
  Tab,
  Backspace,
  Escape,
  Space,
  Insert,
  Delete,
  Home,
  End,
  PageUp,
  PageDown,
  Up,
  Down,
  Left,
  Right,
};

struct FunctionKey {
  uint8_t number = 1;  // 1 to 35
  friend bool operator==(const FunctionKey&, const FunctionKey&) = default;
};

// One character's full lower-case form, as UTF-8 (two characters for U+0130).
struct CharacterKey {
  std::string text;
  friend bool operator==(const CharacterKey&, const CharacterKey&) = default;
};

using BindingKey = std::variant<NamedKey, FunctionKey, CharacterKey>;

// Bits of Binding::modifiers.
enum class Modifier : uint8_t { Shift = 1, Alt = 2, Ctrl = 4, Cmd = 8 };

struct Binding {
  BindingKey key;
  uint8_t modifiers = 0;

  bool has(Modifier modifier) const { return (modifiers & static_cast<uint8_t>(modifier)) != 0; }
  friend bool operator==(const Binding&, const Binding&) = default;
};

enum class BindingErrorKind : uint8_t { UnknownPart, NoKey, TwoKeys, NeedsModifier };

// The message form of each kind, "{}" standing for the carried part.
std::string_view describe(BindingErrorKind kind);

struct BindingError {
  BindingErrorKind kind = BindingErrorKind::UnknownPart;
  // The offending part, trimmed, as written (UnknownPart, TwoKeys).
  std::string part;

  // "{} isn't a modifier or a key" with the part in place, and so on.
  std::string message() const;
  friend bool operator==(const BindingError&, const BindingError&) = default;
};

// No binding (empty, blank or "none" in any case: the action is unbound), a
// binding, or why the text is none.
[[nodiscard]] std::expected<std::optional<Binding>, BindingError> parse_binding(
    std::string_view text);

}  // namespace marlinth::config
