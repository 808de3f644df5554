#pragma once
// Small builders for screens in tests: rows from text, one cell per character.

#include <string_view>

#include "base/utf8.hpp"
#include "core/replay.hpp"
#include "core/screen.hpp"
#include "core/screen_update.hpp"

namespace marlinth::core::testing {

inline Row text_row(std::string_view text, uint16_t cols) {
  Row row = blank_row(cols);
  size_t c = 0;
  for (size_t pos = 0; pos < text.size() && c < cols; ++c) {
    row.cells[c].ch = base::next_char(text, pos);
  }
  return row;
}

inline Screen text_screen(std::initializer_list<std::string_view> lines, uint16_t cols,
                          uint64_t top_line = 0) {
  Screen s = blank_screen({static_cast<uint16_t>(lines.size()), cols, 8, 16});
  size_t r = 0;
  for (auto line : lines) s.rows[r++] = text_row(line, cols);
  s.top_line = top_line;
  return s;
}

// The update of a screen no other consumer shares.
inline ScreenUpdate update_to(UpdateState& state, const Screen& next) {
  return screen_update(state, share_screen(next));
}

// Pushes a screen no other consumer shares.
inline bool push_screen(ReplayRing& ring, const Screen& screen, uint64_t time_ms) {
  SharedUpdates updates(share_screen(screen));
  return replay_push(ring, updates, time_ms);
}

}  // namespace marlinth::core::testing
