// Setting, resetting and reporting modes; the alternate screen; soft and
// full reset.

#include <algorithm>
#include <iterator>
#include <optional>

#include "vt/engine/ops.hpp"

namespace marlinth::vt::engine::detail {
namespace {

// DECRQM states.
constexpr int kUnknown = 0;
constexpr int kSet = 1;
constexpr int kReset = 2;
constexpr int kPermanentlyReset = 4;

int state_of(bool on) {
  return on ? kSet : kReset;
}

// Modes that are one bit of the mode word and nothing more.
struct BitMode {
  uint16_t number;
  uint32_t bit;
};
constexpr BitMode kDecBitModes[] = {
    {1, mode::kAppCursor},
    {5, mode::kReverseVideo},
    {7, mode::kLineWrap},
    {25, mode::kShowCursor},
    {66, mode::kAppKeypad},
    {80, mode::kSixelDisplay},
    {1004, mode::kFocusReports},
    {1005, mode::kUtf8Mouse},
    {1006, mode::kSgrMouse},
    {1007, mode::kAlternateScroll},
    {1042, mode::kUrgencyHints},
    {2004, mode::kBracketedPaste},
    {2031, mode::kColorSchemeReports},
    {8452, mode::kSixelCursorRight},
};
constexpr BitMode kAnsiBitModes[] = {{4, mode::kInsert}, {20, mode::kLineFeedNewLine}};

// Standard modes the engine knows but never supports: DECRQM answers
// "permanently reset" for them, as xterm does for the modes it lacks.
constexpr uint16_t kAnsiNeverSupported[] = {1, 2, 5, 7, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
constexpr uint16_t kDecNeverSupported[] = {3, 4, 18, 19, 35, 42, 60, 67};

template <std::size_t N>
std::optional<uint32_t> bit_of(const BitMode (&table)[N], uint32_t number) {
  for (const auto& m : table) {
    if (m.number == number) return m.bit;
  }
  return std::nullopt;
}

template <std::size_t N>
bool listed(const uint16_t (&numbers)[N], uint32_t number) {
  return std::find(std::begin(numbers), std::end(numbers), number) != std::end(numbers);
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

// Modes whose change does more than flip their bit.
void set_private_mode(State& s, uint32_t number, bool on) {
  switch (number) {
    case 6:
      s.modes.set(mode::kOrigin, on);
      move_to(s, on ? s.scroll_top : 0, on ? s.margin_left : 0);
      break;
    case 47:
      set_alternate_screen(s, on, false);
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
    case 2026:
      s.sync_requested = on;
      break;
    case 2027:
      s.grapheme_mode = on ? GraphemeMode::Set : GraphemeMode::Reset;
      s.modes.set(mode::kGraphemeClustering, on);
      s.breaker.reset();
      break;
    case 9001:
      if (s.options.win32_input) s.modes.set(mode::kWin32Input, on);
      break;
    default:
      if (const auto bit = bit_of(kDecBitModes, number)) s.modes.set(*bit, on);
      break;
  }
}

int private_mode_state(const State& s, uint32_t number) {
  if (const auto bit = bit_of(kDecBitModes, number)) return state_of(s.modes.has(*bit));
  switch (number) {
    case 6:
      return state_of(s.modes.has(mode::kOrigin));
    case 47:
    case 1047:
    case 1049:
      return state_of(s.alt_active);
    case 69:
      return state_of(s.lr_margins_enabled);
    case 1000:
      return state_of(s.modes.has(mode::kMouseClick));
    case 1002:
      return state_of(s.modes.has(mode::kMouseDrag));
    case 1003:
      return state_of(s.modes.has(mode::kMouseMotion));
    case 2026:
      return state_of(s.sync_requested);
    case 2027:
      return state_of(s.modes.has(mode::kGraphemeClustering));
    case 9001:
      return s.options.win32_input ? state_of(s.modes.has(mode::kWin32Input)) : kUnknown;
    default:
      return listed(kDecNeverSupported, number) ? kPermanentlyReset : kUnknown;
  }
}

void set_ansi_mode(State& s, uint32_t number, bool on) {
  if (const auto bit = bit_of(kAnsiBitModes, number)) s.modes.set(*bit, on);
}

int ansi_mode_state(const State& s, uint32_t number) {
  if (const auto bit = bit_of(kAnsiBitModes, number)) return state_of(s.modes.has(*bit));
  return listed(kAnsiNeverSupported, number) ? kPermanentlyReset : kUnknown;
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
  s.write_back("\x1b[" + std::to_string(number) + ";" + std::to_string(ansi_mode_state(s, number)) +
               "$y");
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

void set_modify_other_keys(State& s, const Sequence& seq) {
  // Only resource 4 (modifyOtherKeys) is followed; a level above 2, or none,
  // turns it off.
  if (seq.params.group(0) != 4) return;
  const uint32_t level = seq.params.group(1);
  s.modify_other_keys = level < 3 ? static_cast<uint8_t>(level) : 0;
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
  // win32-input-mode outlives a reset, as in the console that defines it.
  const bool win32 = s.modes.has(mode::kWin32Input);
  s.modes.reset();
  s.modes.set(mode::kWin32Input, win32);
  s.modify_other_keys = 0;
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
