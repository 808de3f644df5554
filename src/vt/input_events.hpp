#pragma once
// A client's key and mouse input as the session receives it, and the modes
// under which it is turned into bytes for the program.
//
// Modifier bits everywhere: 1 shift, 2 alt, 4 ctrl, 8 super, 16 hyper,
// 32 meta, 64 caps lock, 128 num lock. Rows and columns are 0-based.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace marlinth::vt {

namespace modifier {
inline constexpr uint8_t kShift = 1;
inline constexpr uint8_t kAlt = 2;
inline constexpr uint8_t kCtrl = 4;
inline constexpr uint8_t kSuper = 8;
}  // namespace modifier

// Index = wire value. `F` carries its number in `Named::number`.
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

namespace key {
struct Character {
  std::string text;  // normally one character, UTF-8
  friend bool operator==(const Character&, const Character&) = default;
};
struct Named {
  NamedKey key = NamedKey::Enter;
  uint8_t number = 0;  // for NamedKey::F: the function key's number
  friend bool operator==(const Named&, const Named&) = default;
};
struct Unidentified {
  friend bool operator==(const Unidentified&, const Unidentified&) = default;
};
}  // namespace key

using Key = std::variant<key::Character, key::Named, key::Unidentified>;

enum class KeyState : uint8_t { Pressed = 0, Repeated = 1, Released = 2 };
enum class KeyLocation : uint8_t { Standard = 0, Left = 1, Right = 2, Numpad = 3 };

struct KeyEvent {
  Key key;       // as produced with the modifiers in force (shift+a gives "A")
  Key bare_key;  // the same key without modifiers
  std::optional<char32_t> layout_key;  // the key's character in the US layout
  uint8_t modifiers = 0;
  KeyState state = KeyState::Pressed;
  KeyLocation location = KeyLocation::Standard;
  std::optional<std::string> text;  // what the platform says the key types
};

struct KeyModes {
  bool app_cursor = false;      // DECCKM
  bool app_keypad = false;      // DECKPAM
  bool newline = false;         // LNM
  bool win32_input_on = false;  // 9001
  uint8_t kitty_flags = 0;      // 1 disambiguate, 2 event types, 4 alternates, 8 all keys, 16 text
  uint8_t modify_other_keys = 0;  // 0-2
};

// Button codes as mouse reports send them.
enum class MouseButton : uint8_t {
  Left = 0,
  Middle = 1,
  Right = 2,
  WheelUp = 64,
  WheelDown = 65,
  WheelLeft = 66,
  WheelRight = 67,
  Back = 128,
  Forward = 129,
};

namespace mouse {
struct Press {
  MouseButton button = MouseButton::Left;
};
struct Release {
  MouseButton button = MouseButton::Left;
};
struct Move {
  std::optional<MouseButton> button;  // held while moving
};
}  // namespace mouse

using MouseAction = std::variant<mouse::Press, mouse::Release, mouse::Move>;

struct MouseEvent {
  MouseAction action;
  uint8_t modifiers = 0;
  uint16_t row = 0;
  uint16_t column = 0;
};

struct MouseModes {
  bool clicks = false;  // 1000
  bool drag = false;    // 1002
  bool motion = false;  // 1003
  bool sgr = false;     // 1006
  bool utf8 = false;    // 1005
};

}  // namespace marlinth::vt
