// Setting, resetting and reporting modes; the alternate screen; soft and
// full reset.

#include "vt/engine/ops.hpp"

namespace marlinth::vt::engine::detail {
namespace {

// DECRQM states.
constexpr int kUnknown = 0;
constexpr int kSet = 1;
constexpr int kReset = 2;

int state_of(bool on) {
  return on ? kSet : kReset;
}

void clear_grid(State& s, Grid& g) {
  for (int r = 0; r < g.rows(); ++r) g.row(r).reset(s.erase_cell());
}

void reset_margins(State& s) {
  s.scroll_top = 0;
  s.scroll_bottom = s.rows();
  s.margin_left = 0;
  s.margin_right = s.cols() - 1;
}

void set_mouse_mode(State& s, uint32_t bit, bool on) {
  // The three tracking modes replace each other, as in xterm.
  if (on) s.modes.set(mode::kMouseAny, false);
  s.modes.set(bit, on);
}

void set_private_mode(State& s, uint32_t number, bool on) {
  switch (number) {
    case 1:
      s.modes.set(mode::kAppCursor, on);
      break;
    case 6:
      s.modes.set(mode::kOrigin, on);
      move_to(s, on ? s.scroll_top : 0, on && s.lr_margins_enabled ? s.margin_left : 0);
      break;
    case 7:
      s.modes.set(mode::kLineWrap, on);
      break;
    case 25:
      s.modes.set(mode::kShowCursor, on);
      break;
    case 47:
      set_alternate_screen(s, on, false);
      break;
    case 66:
      s.modes.set(mode::kAppKeypad, on);
      break;
    case 69:
      s.lr_margins_enabled = on;
      if (!on) {
        s.margin_left = 0;
        s.margin_right = s.cols() - 1;
      }
      break;
    case 1000:
      set_mouse_mode(s, mode::kMouseClick, on);
      break;
    case 1002:
      set_mouse_mode(s, mode::kMouseDrag, on);
      break;
    case 1003:
      set_mouse_mode(s, mode::kMouseMotion, on);
      break;
    case 1004:
      s.modes.set(mode::kFocusReports, on);
      break;
    case 1005:
      s.modes.set(mode::kUtf8Mouse, on);
      break;
    case 1006:
      s.modes.set(mode::kSgrMouse, on);
      break;
    case 1007:
      s.modes.set(mode::kAlternateScroll, on);
      break;
    case 1042:
      s.modes.set(mode::kUrgencyHints, on);
      break;
    case 1047:
      if (!on && s.alt_active) clear_grid(s, s.alternate);
      set_alternate_screen(s, on, false);
      break;
    case 1048:
      on ? save_cursor(s, Sequence{}) : restore_cursor(s, Sequence{});
      break;
    case 1049:
      if (on) {
        if (s.alt_active) break;
        save_cursor(s, Sequence{});
        set_alternate_screen(s, true, true);
      } else {
        if (!s.alt_active) break;
        set_alternate_screen(s, false, false);
        restore_cursor(s, Sequence{});
      }
      break;
    case 2004:
      s.modes.set(mode::kBracketedPaste, on);
      break;
    case 2026:
      s.sync_requested = on;
      break;
    case 2027:
      s.grapheme_mode = on ? GraphemeMode::Set : GraphemeMode::Reset;
      s.modes.set(mode::kGraphemeClustering, on);
      s.breaker.reset();
      break;
    default:
      break;
  }
}

int private_mode_state(const State& s, uint32_t number) {
  switch (number) {
    case 1:
      return state_of(s.modes.has(mode::kAppCursor));
    case 6:
      return state_of(s.modes.has(mode::kOrigin));
    case 7:
      return state_of(s.modes.has(mode::kLineWrap));
    case 25:
      return state_of(s.modes.has(mode::kShowCursor));
    case 47:
    case 1047:
    case 1049:
      return state_of(s.alt_active);
    case 66:
      return state_of(s.modes.has(mode::kAppKeypad));
    case 69:
      return state_of(s.lr_margins_enabled);
    case 1000:
      return state_of(s.modes.has(mode::kMouseClick));
    case 1002:
      return state_of(s.modes.has(mode::kMouseDrag));
    case 1003:
      return state_of(s.modes.has(mode::kMouseMotion));
    case 1004:
      return state_of(s.modes.has(mode::kFocusReports));
    case 1005:
      return state_of(s.modes.has(mode::kUtf8Mouse));
    case 1006:
      return state_of(s.modes.has(mode::kSgrMouse));
    case 1007:
      return state_of(s.modes.has(mode::kAlternateScroll));
    case 1042:
      return state_of(s.modes.has(mode::kUrgencyHints));
    case 2004:
      return state_of(s.modes.has(mode::kBracketedPaste));
    case 2026:
      return state_of(s.sync_requested);
    case 2027:
      return state_of(s.modes.has(mode::kGraphemeClustering));
    default:
      return kUnknown;
  }
}

void set_ansi_mode(State& s, uint32_t number, bool on) {
  if (number == 4) s.modes.set(mode::kInsert, on);
  if (number == 20) s.modes.set(mode::kLineFeedNewLine, on);
}

}  // namespace

void set_alternate_screen(State& s, bool on, bool clear_on_switch) {
  if (on == s.alt_active) return;
  s.last_valid = false;
  if (on) s.normal_cursor_on_switch = GridPoint{s.cursor.row, s.cursor.col};
  s.alt_active = on;
  s.modes.set(mode::kAlternateScreen, on);
  if (on && clear_on_switch) clear_grid(s, s.alternate);
  s.sync_kitty_mode();
}

void set_ansi_modes(State& s, const Sequence& seq) {
  for (std::size_t i = 0; i < seq.params.size(); ++i) set_ansi_mode(s, seq.params.get(i), true);
}

void reset_ansi_modes(State& s, const Sequence& seq) {
  for (std::size_t i = 0; i < seq.params.size(); ++i) set_ansi_mode(s, seq.params.get(i), false);
}

void set_private_modes(State& s, const Sequence& seq) {
  for (std::size_t i = 0; i < seq.params.size(); ++i) set_private_mode(s, seq.params.get(i), true);
}

void reset_private_modes(State& s, const Sequence& seq) {
  for (std::size_t i = 0; i < seq.params.size(); ++i) set_private_mode(s, seq.params.get(i), false);
}

void request_ansi_mode(State& s, const Sequence& seq) {
  const uint32_t number = seq.params.get(0);
  int state = kUnknown;
  if (number == 4) state = state_of(s.modes.has(mode::kInsert));
  if (number == 20) state = state_of(s.modes.has(mode::kLineFeedNewLine));
  s.write_back("\x1b[" + std::to_string(number) + ";" + std::to_string(state) + "$y");
}

void request_private_mode(State& s, const Sequence& seq) {
  const uint32_t number = seq.params.get(0);
  s.write_back("\x1b[?" + std::to_string(number) + ";" +
               std::to_string(private_mode_state(s, number)) + "$y");
}

void keypad_application(State& s, const Sequence&) {
  s.modes.set(mode::kAppKeypad, true);
}
void keypad_numeric(State& s, const Sequence&) {
  s.modes.set(mode::kAppKeypad, false);
}

void soft_reset(State& s, const Sequence&) {
  s.modes.set(mode::kShowCursor, true);
  s.modes.set(mode::kInsert, false);
  s.modes.set(mode::kOrigin, false);
  s.modes.set(mode::kAppCursor, false);
  s.modes.set(mode::kAppKeypad, false);
  s.lr_margins_enabled = false;
  reset_margins(s);
  s.cursor.pen = Cell{};
  s.cursor.charsets = Charsets{};
  SavedCursor home;
  home.cursor.row = 0;
  home.cursor.col = 0;
  s.saved[s.alt_active ? 1 : 0] = home;
  s.cursor.pending_wrap = false;
}

void full_reset(State& s, const Sequence&) {
  set_alternate_screen(s, false, false);
  s.cursor = Cursor{};
  s.saved = {};
  clear_grid(s, s.normal);
  clear_grid(s, s.alternate);
  s.normal.clear_history();
  s.modes.reset();
  s.lr_margins_enabled = false;
  reset_margins(s);
  s.tabs.reset_defaults();
  s.program_cursor.reset();
  s.color_overrides = {};
  s.kitty_stack = {};
  s.title_stack.clear();
  s.sync_requested = false;
  s.grapheme_mode = GraphemeMode::Untouched;
  s.modes.set(mode::kGraphemeClustering, s.command_output_running);
  s.last_valid = false;
  s.breaker.reset();
}

}  // namespace marlinth::vt::engine::detail
