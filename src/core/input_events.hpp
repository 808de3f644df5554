#pragma once
// A client's key and mouse input: the key as produced and without modifiers,
// its base-layout character, modifiers, state, location and text; mouse
// presses, releases and moves at a cell of the client's view.
//
// One definition for the session protocol (which carries them, variants and
// enumerators in wire order) and the terminal (which turns them into the
// bytes a program reads under its modes). The records know nothing of
// either.
//
// Modifier bits everywhere: 1 shift, 2 alt, 4 ctrl, 8 super, 16 hyper,
// 32 meta, 64 caps lock, 128 num lock. Rows and columns are 0-based.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace marlinth::core {

namespace modifier {
inline constexpr uint8_t kShift = 1;
inline constexpr uint8_t kAlt = 2;
inline constexpr uint8_t kCtrl = 4;
inline constexpr uint8_t kSuper = 8;
}  // namespace modifier

// Every key a keyboard sends; config::NamedKey is the smaller set a binding may name.
// `F` carries the function key's number in `key::Named::function_number`.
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
  F,
  CapsLock,
  ScrollLock,
  NumLock,
  PrintScreen,
  Pause,
  ContextMenu,
  Shift,
  Control,
  Alt,
  Super,
  Hyper,
  Meta,
  AltGraph,
  MediaPlay,
  MediaPause,
  MediaPlayPause,
  MediaStop,
  MediaFastForward,
  MediaRewind,
  MediaTrackNext,
  MediaTrackPrevious,
  MediaRecord,
  AudioVolumeDown,
  AudioVolumeUp,
  AudioVolumeMute,
};
inline constexpr uint32_t kNamedKeyCount = 41;

namespace key {
struct Character {
  std::string text;  // normally one character, UTF-8
  friend bool operator==(const Character&, const Character&) = default;
};
struct Named {
  NamedKey key = NamedKey::Enter;
  uint8_t function_number = 0;  // only with NamedKey::F (F1 is 1); 0 otherwise
  friend bool operator==(const Named&, const Named&) = default;
};
struct Unidentified {
  friend bool operator==(const Unidentified&, const Unidentified&) = default;
};
}  // namespace key

using Key = std::variant<key::Character, key::Named, key::Unidentified>;

enum class KeyState : uint8_t { Pressed, Repeated, Released };
inline constexpr uint32_t kKeyStateCount = 3;
enum class KeyLocation : uint8_t { Standard, Left, Right, Numpad };
inline constexpr uint32_t kKeyLocationCount = 4;

struct KeyEvent {
  Key key;                             // as produced with the modifiers in force (shift+a: "A")
  Key bare_key;                        // the same key without modifiers
  std::optional<char32_t> layout_key;  // the key's character in the base layout
  uint8_t modifiers = 0;
  KeyState state = KeyState::Pressed;
  KeyLocation location = KeyLocation::Standard;
  std::optional<std::string> text;  // what the platform says the key types
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// In wire order; the button codes of mouse reports are the terminal's affair.
enum class MouseButton : uint8_t {
  Left,
  Middle,
  Right,
  Back,
  Forward,
  WheelUp,
  WheelDown,
  WheelLeft,
  WheelRight,
};
inline constexpr uint32_t kMouseButtonCount = 9;

namespace mouse_action {
struct Press {
  MouseButton button = MouseButton::Left;
  friend bool operator==(const Press&, const Press&) = default;
};
struct Release {
  MouseButton button = MouseButton::Left;
  friend bool operator==(const Release&, const Release&) = default;
};
struct Move {
  std::optional<MouseButton> held;  // none for a plain move
  friend bool operator==(const Move&, const Move&) = default;
};
}  // namespace mouse_action

using MouseAction = std::variant<mouse_action::Press, mouse_action::Release, mouse_action::Move>;

struct MouseEvent {
  MouseAction action;
  uint8_t modifiers = 0;
  uint16_t row = 0;  // in the client's view
  uint16_t column = 0;
  friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

}  // namespace marlinth::core
