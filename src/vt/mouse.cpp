// Mouse reports: X10 bytes, UTF-8 extended coordinates and SGR.

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "vt/input_encoding.hpp"

namespace marlinth::vt {

namespace {

// One-byte coordinates stop here: 222 + 33 is the largest byte value.
constexpr uint16_t kMaxByteCoordinate = 222;
// UTF-8 coordinates stop where the value would need three bytes.
constexpr uint16_t kMaxUtf8Coordinate = 2014;

// The button's number in a mouse report: wheels from 64, the extra buttons
// from 128.
uint32_t button_code(MouseButton b) {
  switch (b) {
    case MouseButton::Left:
      return 0;
    case MouseButton::Middle:
      return 1;
    case MouseButton::Right:
      return 2;
    case MouseButton::WheelUp:
      return 64;
    case MouseButton::WheelDown:
      return 65;
    case MouseButton::WheelLeft:
      return 66;
    case MouseButton::WheelRight:
      return 67;
    case MouseButton::Back:
      return 128;
    case MouseButton::Forward:
      return 129;
  }
  return 0;
}

// Relies on button_code giving the four wheel directions consecutive numbers, 64 to 67.
bool is_wheel(MouseButton b) {
  const uint32_t code = button_code(b);
  return code >= 64 && code <= 67;
}

// Any enabled mode lets presses through. Wheels have no release to report, and movement needs
// motion mode, or drag mode with a button held.
bool should_send(const MouseEvent& e, const MouseModes& modes) {
  if (!modes.clicks && !modes.drag && !modes.motion) return false;
  if (const auto* press = std::get_if<mouse_action::Press>(&e.action)) {
    (void)press;
    return true;
  }
  if (const auto* release = std::get_if<mouse_action::Release>(&e.action))
    return !is_wheel(release->button);
  const bool held = std::get<mouse_action::Move>(e.action).held.has_value();
  if (modes.clicks) return modes.motion || (modes.drag && held);
  if (modes.drag) return modes.motion || held;
  return true;
}

// In UTF-8 mode a value above 127 takes two bytes, which starts at column 95 (95 + 33 = 128).
// Otherwise the value must fit one byte, which the limit in encode_mouse ensures for coordinates.
void append_value(std::string& out, uint32_t value, bool utf8) {
  if (utf8 && value > 127) {
    base::append_utf8(out, static_cast<char32_t>(value));
  } else {
    out.push_back(static_cast<char>(value));
  }
}

}  // namespace

std::string encode_mouse(const MouseEvent& e, const MouseModes& modes) {
  if (!should_send(e, modes)) return {};
  uint32_t code = 3;
  bool release = false;
  if (const auto* p = std::get_if<mouse_action::Press>(&e.action)) {
    code = button_code(p->button);
  } else if (const auto* r = std::get_if<mouse_action::Release>(&e.action)) {
    code = button_code(r->button);
    release = true;
  } else {
    const auto& m = std::get<mouse_action::Move>(e.action);
    // Movement adds 32 to the held button, or to 3 when none is held: a left drag is 32, a bare
    // move 35.
    code = (m.held ? button_code(*m.held) : 3u) + 32;
  }
  if (e.modifiers & modifier::kShift) code += 4;
  if (e.modifiers & modifier::kAlt) code += 8;
  if (e.modifiers & modifier::kCtrl) code += 16;
  // SGR writes decimal numbers, so it needs no coordinate limit, and its final letter tells
  // release from press, so the button survives. A left press in the top left cell ends in <0;1;1M.
  if (modes.sgr) {
    return fmt::format("\x1b[<{};{};{}{}", code, e.column + 1, e.row + 1, release ? 'm' : 'M');
  }
  const uint16_t limit = modes.utf8 ? kMaxUtf8Coordinate : kMaxByteCoordinate;
  // A position that cannot be encoded drops the whole report, since a clamped one would name the
  // wrong cell.
  if (e.column > limit || e.row > limit) return {};
  // X10 releases cannot say which button: the button bits become 3.
  if (release) code = (code & (4u | 8u | 16u | 32u)) | 3u;
  std::string out = "\x1b[M";
  append_value(out, code + 32, modes.utf8);
  // 33 is the offset of 32 plus one, because coordinates count from 1 on the wire: column 0 is
  // sent as '!'.
  append_value(out, e.column + 33u, modes.utf8);
  append_value(out, e.row + 33u, modes.utf8);
  return out;
}

}  // namespace marlinth::vt
