// Answers the engine gives by itself (device attributes, status and cursor
// reports, window reports), the title stack and the kitty keyboard flags.

#include <algorithm>

#include "vt/engine/ops.hpp"

namespace marlinth::vt::engine::detail {

void device_attributes(State& s, const Sequence& seq) {
  if (seq.params.get(0) != 0) return;
  s.write_back(s.options.primary_device_attributes);
}

void secondary_device_attributes(State& s, const Sequence& seq) {
  if (seq.params.get(0) != 0) return;
  s.write_back("\x1b[>0;2600;1c");
}

void device_status(State& s, const Sequence& seq) {
  switch (seq.params.get(0)) {
    case 5:
      s.write_back("\x1b[0n");
      break;
    case 6:
      s.write_back("\x1b[" + std::to_string(reported_row(s)) + ";" +
                   std::to_string(reported_col(s)) + "R");
      break;
    default:
      break;
  }
}

void window_ops(State& s, const Sequence& seq) {
  switch (seq.params.get(0)) {
    case 14:
      s.emit(TextAreaSizeRequest{[](base::TermSize size) {
        // 16-bit sides multiply in 32 unsigned bits: as ints they could overflow.
        const auto pixels = [](uint16_t cells, uint16_t cell) {
          return std::to_string(static_cast<uint32_t>(cells) * static_cast<uint32_t>(cell));
        };
        return "\x1b[4;" + pixels(size.rows, size.cell_height) + ";" +
               pixels(size.cols, size.cell_width) + "t";
      }});
      break;
    case 18:
      s.write_back("\x1b[8;" + std::to_string(s.rows()) + ";" + std::to_string(s.cols()) + "t");
      break;
    case 22:
      // 0 saves both titles, 1 the icon title, 2 the window title: one title
      // is kept here, so each push saves it and a pop of the icon title
      // alone removes the entry without changing it, as seen in xterm.
      if (seq.params.get(1) > 2) break;
      if (s.title_stack.size() >= kTitleStackDepth) s.title_stack.erase(s.title_stack.begin());
      s.title_stack.push_back(s.title);
      break;
    case 23: {
      const uint32_t which = seq.params.get(1);
      if (which > 2 || s.title_stack.empty()) break;
      std::string saved = std::move(s.title_stack.back());
      s.title_stack.pop_back();
      if (which == 1) break;
      s.title = std::move(saved);
      if (s.title.empty()) {
        s.emit(TitleReset{});
      } else {
        s.emit(TitleSet{s.title});
      }
      break;
    }
    default:
      break;
  }
}

void kitty_query(State& s, const Sequence&) {
  if (!s.options.kitty_keyboard) return;
  s.write_back("\x1b[?" + std::to_string(s.kitty_flags()) + "u");
}

void kitty_push(State& s, const Sequence& seq) {
  if (!s.options.kitty_keyboard) return;
  auto& stack = s.kitty_stack[s.alt_active ? 1 : 0];
  if (stack.size() >= kKittyStackDepth) stack.erase(stack.begin());
  stack.push_back(static_cast<uint8_t>(seq.params.get(0) & 0x1F));
  s.sync_kitty_mode();
}

void kitty_pop(State& s, const Sequence& seq) {
  if (!s.options.kitty_keyboard) return;
  auto& stack = s.kitty_stack[s.alt_active ? 1 : 0];
  const std::size_t n = std::min<std::size_t>(seq.params.count_at(0), stack.size());
  stack.erase(stack.end() - static_cast<long>(n), stack.end());
  s.sync_kitty_mode();
}

void kitty_set(State& s, const Sequence& seq) {
  if (!s.options.kitty_keyboard) return;
  auto& stack = s.kitty_stack[s.alt_active ? 1 : 0];
  if (stack.empty()) stack.push_back(0);
  const auto flags = static_cast<uint8_t>(seq.params.get(0) & 0x1F);
  switch (seq.params.get(1, 1)) {
    case 1:
      stack.back() = flags;
      break;
    case 2:
      stack.back() |= flags;
      break;
    case 3:
      stack.back() &= static_cast<uint8_t>(~flags);
      break;
    default:
      break;
  }
  s.sync_kitty_mode();
}

}  // namespace marlinth::vt::engine::detail
