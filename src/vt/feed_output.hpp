#pragma once
// What feeding program output produced for the session to act on. The caller
// creates it empty and may pass it to several calls; each call only appends.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/marks.hpp"

namespace marlinth::vt {

// A shell-integration or status mark and where the cursor was when it came.
struct PlacedMark {
  core::Mark mark;
  uint64_t line = 0;       // absolute line of the cursor
  uint16_t column = 0;     // cursor column, saturated
  bool alternate = false;  // the alternate screen was on
  friend bool operator==(const PlacedMark&, const PlacedMark&) = default;
};

// A highlighted match of a trigger in a finished output line.
struct TriggerHit {
  std::string text;    // the matched text
  uint64_t line = 0;   // absolute line
  uint16_t first = 0;  // column of the match's first character
  uint16_t last = 0;   // column just after the match
  uint8_t tint = 0;    // the trigger's tint: 0 danger, 1 warning, 2 success, 3 info
  friend bool operator==(const TriggerHit&, const TriggerHit&) = default;
};

// A notifying trigger matched a line.
struct TriggerNotice {
  std::string name;
  std::string text;  // the whole line, white space trimmed at both ends
  friend bool operator==(const TriggerNotice&, const TriggerNotice&) = default;
};

namespace clipboard {
// The program set the clipboard (OSC 52).
struct Store {
  std::string text;    // at most kClipboardStoreLimit bytes
  uint8_t target = 0;  // 0 the clipboard, 1 the primary selection
  friend bool operator==(const Store&, const Store&) = default;
};
// The program asked for the clipboard; answered through `answer_clipboard`.
struct Load {
  uint32_t id = 0;
  uint8_t target = 0;
  friend bool operator==(const Load&, const Load&) = default;
};
}  // namespace clipboard

using ClipboardRequest = std::variant<clipboard::Store, clipboard::Load>;

// Clipboard text a program may store in one go.
inline constexpr std::size_t kClipboardStoreLimit = 1048576;

// Absolute lines [start, end) the program erased.
struct ClearedLines {
  uint64_t start = 0;
  uint64_t end = 0;
  friend bool operator==(const ClearedLines&, const ClearedLines&) = default;
};

struct FeedOutput {
  std::string replies;  // bytes for the program, in the order they were produced
  std::vector<PlacedMark> placed_marks;
  std::vector<TriggerHit> trigger_hits;
  std::vector<TriggerNotice> trigger_notices;
  std::vector<ClearedLines> cleared_lines;
  std::vector<ClipboardRequest> clipboard_requests;
  uint32_t status_answers = 0;  // OSC 7501 status queries answered
  bool bell = false;
  bool title_changed = false;
};

}  // namespace marlinth::vt
