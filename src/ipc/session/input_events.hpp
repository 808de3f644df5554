#pragma once
// Wire forms of a client's key and mouse input (the records are core's, see
// core/input_events.hpp), and their names inside the session protocol.
//
// A `KeyEvent` is key, bare key, optional layout char, modifiers (u8), state,
// location, optional text; a `Key` is 0 Character (text), 1 Named, 2
// Unidentified; a `Named` key is its index (0-40) followed by a u8 only for
// `F`. A `MouseEvent` is the action (0 Press, 1 Release with a button, 2 Move
// with an optional held button), modifiers (u8), row and column (u16).
// Every enum index is checked against its own number of values on decoding.

#include <tuple>

#include "core/input_events.hpp"
#include "ipc/codec/codec.hpp"
#include "ipc/session/wire_adaptors.hpp"

namespace marlinth::ipc::session {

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

namespace wire_fields {
inline constexpr auto kCharacter = std::tuple{&key::Character::text};
inline constexpr auto kUnidentified = std::tuple{};
inline constexpr auto kKeyEvent =
    std::tuple{&KeyEvent::key,   &KeyEvent::bare_key, &KeyEvent::layout_key, &KeyEvent::modifiers,
               &KeyEvent::state, &KeyEvent::location, &KeyEvent::text};
inline constexpr auto kPress = std::tuple{&mouse_action::Press::button};
inline constexpr auto kRelease = std::tuple{&mouse_action::Release::button};
inline constexpr auto kMove = std::tuple{&mouse_action::Move::held};
inline constexpr auto kMouseEvent =
    std::tuple{&MouseEvent::action, &MouseEvent::modifiers, &MouseEvent::row, &MouseEvent::column};
}  // namespace wire_fields

}  // namespace marlinth::ipc::session

namespace marlinth::ipc::codec {

template <>
struct Wire<core::NamedKey> : IndexWire<core::NamedKey, core::kNamedKeyCount> {};
template <>
struct Wire<core::KeyState> : IndexWire<core::KeyState, core::kKeyStateCount> {};
template <>
struct Wire<core::KeyLocation> : IndexWire<core::KeyLocation, core::kKeyLocationCount> {};
template <>
struct Wire<core::MouseButton> : IndexWire<core::MouseButton, core::kMouseButtonCount> {};

template <>
struct Wire<core::key::Character>
    : RecordWire<core::key::Character, session::wire_fields::kCharacter> {};
template <>
struct Wire<core::key::Unidentified>
    : RecordWire<core::key::Unidentified, session::wire_fields::kUnidentified> {};
template <>
struct Wire<core::KeyEvent> : RecordWire<core::KeyEvent, session::wire_fields::kKeyEvent> {};
template <>
struct Wire<core::mouse_action::Press>
    : RecordWire<core::mouse_action::Press, session::wire_fields::kPress> {};
template <>
struct Wire<core::mouse_action::Release>
    : RecordWire<core::mouse_action::Release, session::wire_fields::kRelease> {};
template <>
struct Wire<core::mouse_action::Move>
    : RecordWire<core::mouse_action::Move, session::wire_fields::kMove> {};
template <>
struct Wire<core::MouseEvent> : RecordWire<core::MouseEvent, session::wire_fields::kMouseEvent> {};

// Not a plain record: the function number is on the wire only after `F`.
template <>
struct Wire<core::key::Named> {
  static void encode(BodyEncoder& out, const core::key::Named& named);
  [[nodiscard]] static Decoded<core::key::Named> decode(BodyDecoder& in);
};

}  // namespace marlinth::ipc::codec
