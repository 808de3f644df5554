#pragma once
// What the engine tells its owner, synchronously, while bytes are fed.
//
// The listener is called from inside `Terminal::feed` (and `resize`,
// `end_synchronized_update`) on the feeding thread, in the order the program's
// sequences arrive. Requests that need something only the owner knows (the
// clipboard's text, a colour's value, the size in pixels) carry a callback
// that turns the owner's answer into the exact bytes to write back to the
// program; the owner may call it later (a clipboard answer comes from a
// client) or never.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "base/term_size.hpp"
#include "vt/engine/color.hpp"

namespace marlinth::vt::engine {

enum class ClipboardTarget : uint8_t { Clipboard = 0, Primary = 1 };

struct TitleSet {
  std::string text;
};
struct TitleReset {};
struct Bell {};
struct ClipboardStore {
  ClipboardTarget target;
  std::string text;  // decoded from the program's Base64
};
struct ClipboardLoad {
  ClipboardTarget target;
  std::function<std::string(std::string_view text)> answer;
};
// The program asked for the colour of a slot (0-268).
struct ColorRequest {
  uint16_t slot;
  std::function<std::string(Rgb)> answer;
};
struct TextAreaSizeRequest {
  std::function<std::string(base::TermSize)> answer;
};
// Bytes to send back to the program (device attributes, reports).
struct WriteToProgram {
  std::string bytes;
};

using Event = std::variant<TitleSet, TitleReset, Bell, ClipboardStore, ClipboardLoad, ColorRequest,
                           TextAreaSizeRequest, WriteToProgram>;

class Listener {
 public:
  virtual ~Listener() = default;
  virtual void on_event(Event event) = 0;
};

}  // namespace marlinth::vt::engine
