#pragma once
// Key and mouse input as a client sends it to a session host: the key as
// produced and without modifiers, its base-layout character, modifiers,
// state, location and text; mouse presses, releases and moves at a cell of
// the client's view. Fields and variants are in wire order; every enum's
// value count is declared beside it so the decoder refuses an index beyond
// its last value. What the program receives for them is the terminal's
// encoding, not this one.
//
// Modifier bits: 1 shift, 2 alt, 4 ctrl, 8 super, 16 hyper, 32 meta, 64 caps
// lock, 128 num lock. Rows and columns are 0-based.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>

#include "ipc/codec/codec.hpp"

namespace marlinth::ipc::session {

// Variant 15 (`F`) is followed by the function key's number (F1 is 1).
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
constexpr uint32_t wire_variant_count(NamedKey) {
  return 41;
}

namespace key {
struct Character {
  std::string text;
  static constexpr auto fields = std::tuple{&Character::text};
  friend bool operator==(const Character&, const Character&) = default;
};
// Not a plain record: the function number is on the wire only after `F`.
struct Named {
  NamedKey key = NamedKey::Enter;
  uint8_t function_number = 0;  // only with NamedKey::F; 0 otherwise
  friend bool operator==(const Named&, const Named&) = default;
};
MARLINTH_IPC_EMPTY_RECORD(Unidentified);
}  // namespace key
using Key = std::variant<key::Character, key::Named, key::Unidentified>;

enum class KeyState : uint8_t { Pressed, Repeated, Released };
constexpr uint32_t wire_variant_count(KeyState) {
  return 3;
}
enum class KeyLocation : uint8_t { Standard, Left, Right, Numpad };
constexpr uint32_t wire_variant_count(KeyLocation) {
  return 4;
}

struct KeyEvent {
  Key key;                             // as produced with the modifiers in force
  Key bare_key;                        // the same key without modifiers
  std::optional<char32_t> layout_key;  // the key's character in the base layout
  uint8_t modifiers = 0;
  KeyState state = KeyState::Pressed;
  KeyLocation location = KeyLocation::Standard;
  std::optional<std::string> text;  // what the key types
  static constexpr auto fields =
      std::tuple{&KeyEvent::key,   &KeyEvent::bare_key, &KeyEvent::layout_key, &KeyEvent::modifiers,
                 &KeyEvent::state, &KeyEvent::location, &KeyEvent::text};
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

enum class MouseButton : uint8_t {
  Left,
  Middle,
  Right,
  Back,
  Forward,
  WheelUp,
  WheelDown,
  WheelLeft,
  WheelRight
};
constexpr uint32_t wire_variant_count(MouseButton) {
  return 9;
}

namespace mouse_action {
struct Press {
  MouseButton button = MouseButton::Left;
  static constexpr auto fields = std::tuple{&Press::button};
  friend bool operator==(const Press&, const Press&) = default;
};
struct Release {
  MouseButton button = MouseButton::Left;
  static constexpr auto fields = std::tuple{&Release::button};
  friend bool operator==(const Release&, const Release&) = default;
};
struct Move {
  std::optional<MouseButton> held;  // none for a plain move
  static constexpr auto fields = std::tuple{&Move::held};
  friend bool operator==(const Move&, const Move&) = default;
};
}  // namespace mouse_action
using MouseAction = std::variant<mouse_action::Press, mouse_action::Release, mouse_action::Move>;

struct MouseEvent {
  MouseAction action;
  uint8_t modifiers = 0;
  uint16_t row = 0;  // in the client's view
  uint16_t column = 0;
  static constexpr auto fields = std::tuple{&MouseEvent::action, &MouseEvent::modifiers,
                                            &MouseEvent::row, &MouseEvent::column};
  friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

}  // namespace marlinth::ipc::session

namespace marlinth::ipc::codec {

template <>
struct Wire<session::key::Named> {
  static void encode(BodyEncoder& out, const session::key::Named& named);
  static Decoded<session::key::Named> decode(BodyDecoder& in);
};

}  // namespace marlinth::ipc::codec
