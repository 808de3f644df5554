// Setting, resetting and reporting modes; the alternate screen; soft and
// full reset.

#include <algorithm>
#include <span>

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

void clear_grid(State& s, Grid& g) {
  for (int r = 0; r < g.rows().value; ++r) g.row(r).reset(s.erase_cell());
}

void reset_margins(State& s) {
  s.scroll_top = 0;
  s.scroll_bottom = s.rows();
  s.margin_left = 0;
  s.margin_right = s.cols() - 1;
}

// What setting or resetting a mode does besides flipping its bit, and where
// the state of a mode without a bit is kept.

// The three tracking modes replace each other, as in xterm.
template <uint32_t Bit>
void set_mouse_mode(State& s, bool on) {
  if (on) s.modes.set(mode::kMouseAny, false);
  s.modes.set(Bit, on);
}

void set_origin(State& s, bool on) {
  s.modes.set(mode::kOrigin, on);
  move_to(s, on ? s.scroll_top : 0, on ? s.margin_left : 0);
}

void set_left_right_margins(State& s, bool on) {
  s.lr_margins_enabled = on;
  if (!on) {
    s.margin_left = 0;
    s.margin_right = s.cols() - 1;
  }
}

void set_alternate_screen_only(State& s, bool on) {
  set_alternate_screen(s, on, false);
}

void set_alternate_screen_cleared_on_leave(State& s, bool on) {
  if (!on && s.alt_active) clear_grid(s, s.alternate);
  set_alternate_screen(s, on, false);
}

void save_or_restore_cursor(State& s, bool on) {
  on ? save_cursor(s, Sequence{}) : restore_cursor(s, Sequence{});
}

void set_alternate_screen_saving_cursor(State& s, bool on) {
  if (on == s.alt_active) return;
  if (on) {
    save_cursor(s, Sequence{});
    set_alternate_screen(s, true, true);
  } else {
    set_alternate_screen(s, false, false);
    restore_cursor(s, Sequence{});
  }
}

void set_synchronized_update(State& s, bool on) {
  s.sync_requested = on;
}

void set_grapheme_clustering(State& s, bool on) {
  s.grapheme_mode = on ? GraphemeMode::Set : GraphemeMode::Reset;
  s.modes.set(mode::kGraphemeClustering, on);
  s.breaker.reset();
}

void set_win32_input(State& s, bool on) {
  if (s.options.win32_input) s.modes.set(mode::kWin32Input, on);
}

int alternate_screen_state(const State& s) {
  return state_of(s.alt_active);
}

int left_right_margins_state(const State& s) {
  return state_of(s.lr_margins_enabled);
}

int synchronized_update_state(const State& s) {
  return state_of(s.sync_requested);
}

// Unknown while the owner does not follow it.
int win32_input_state(const State& s) {
  return s.options.win32_input ? state_of(s.modes.has(mode::kWin32Input)) : kUnknown;
}

// One row per mode the engine knows, by number: the bit of the mode word it
// keeps (0 for none), what setting it does when that is more than flipping
// the bit (`apply`, which then sets the bit itself), and its DECRQM state when
// that is not read from the bit (`state`). A mode with neither bit nor state
// reports unknown (1048 only saves and restores the cursor).
struct ModeRow {
  uint32_t number;
  uint32_t bit = 0;
  void (*apply)(State&, bool on) = nullptr;
  int (*state)(const State&) = nullptr;
};

constexpr ModeRow kPrivateRows[] = {
    {1, mode::kAppCursor},
    {5, mode::kReverseVideo},
    {6, mode::kOrigin, set_origin},
    {7, mode::kLineWrap},
    {25, mode::kShowCursor},
    {47, 0, set_alternate_screen_only, alternate_screen_state},
    {66, mode::kAppKeypad},
    {69, 0, set_left_right_margins, left_right_margins_state},
    {80, mode::kSixelDisplay},
    {1000, mode::kMouseClick, set_mouse_mode<mode::kMouseClick>},
    {1002, mode::kMouseDrag, set_mouse_mode<mode::kMouseDrag>},
    {1003, mode::kMouseMotion, set_mouse_mode<mode::kMouseMotion>},
    {1004, mode::kFocusReports},
    {1005, mode::kUtf8Mouse},
    {1006, mode::kSgrMouse},
    {1007, mode::kAlternateScroll},
    {1042, mode::kUrgencyHints},
    {1047, 0, set_alternate_screen_cleared_on_leave, alternate_screen_state},
    {1048, 0, save_or_restore_cursor},
    {1049, 0, set_alternate_screen_saving_cursor, alternate_screen_state},
    {2004, mode::kBracketedPaste},
    {2026, 0, set_synchronized_update, synchronized_update_state},
    {2027, mode::kGraphemeClustering, set_grapheme_clustering},
    {2031, mode::kColorSchemeReports},
    {8452, mode::kSixelCursorRight},
    {9001, mode::kWin32Input, set_win32_input, win32_input_state},
};

constexpr ModeRow kAnsiRows[] = {
    {4, mode::kInsert},
    {20, mode::kLineFeedNewLine},
};

// Standard modes the engine never supports, with the fixed state DECRQM
// answers for each: the state xterm reports for it, so a program learns what
// it would from the reference terminal. Modes not listed (DEC 60 among them)
// report unknown.
struct FixedMode {
  uint32_t number;
  int state;
};

constexpr FixedMode kDecFixed[] = {
    {3, kReset}, {4, kReset}, {18, kReset}, {19, kReset}, {35, kSet}, {42, kReset}, {67, kSet},
};
constexpr FixedMode kAnsiFixed[] = {
    {1, kPermanentlyReset},
    {2, kReset},
    {3, kReset},
    {5, kPermanentlyReset},
    {7, kPermanentlyReset},
    {10, kPermanentlyReset},
    {11, kPermanentlyReset},
    {12, kSet},
    {13, kPermanentlyReset},
    {14, kPermanentlyReset},
    {15, kPermanentlyReset},
    {16, kPermanentlyReset},
    {17, kPermanentlyReset},
    {18, kPermanentlyReset},
    {19, kPermanentlyReset},
};

struct ModeTable {
  std::span<const ModeRow> rows;
  std::span<const FixedMode> fixed;
};

constexpr ModeTable kPrivateModes{kPrivateRows, kDecFixed};
constexpr ModeTable kAnsiModes{kAnsiRows, kAnsiFixed};

const ModeRow* find_mode(const ModeTable& table, uint32_t number) {
  const auto row = std::ranges::find(table.rows, number, &ModeRow::number);
  return row == table.rows.end() ? nullptr : &*row;
}

// Unknown modes are ignored.
void set_mode(State& s, const ModeTable& table, uint32_t number, bool on) {
  const ModeRow* row = find_mode(table, number);
  if (row == nullptr) return;
  if (row->apply != nullptr) {
    row->apply(s, on);
  } else {
    s.modes.set(row->bit, on);
  }
}

void set_modes(State& s, const ModeTable& table, const Sequence& seq, bool on) {
  for (std::size_t i = 0; i < seq.params.size(); ++i) set_mode(s, table, seq.params.get(i), on);
}

int mode_state(const State& s, const ModeTable& table, uint32_t number) {
  const ModeRow* row = find_mode(table, number);
  if (row == nullptr) {
    const auto fixed = std::ranges::find(table.fixed, number, &FixedMode::number);
    return fixed == table.fixed.end() ? kUnknown : fixed->state;
  }
  if (row->state != nullptr) return row->state(s);
  if (row->bit != 0) return state_of(s.modes.has(row->bit));
  return kUnknown;
}

}  // namespace

void set_alternate_screen(State& s, bool on, bool clear_on_switch) {
  if (on == s.alt_active) return;
  s.last_valid = false;
  if (on) s.normal_cursor_on_switch = s.cursor_point();
  s.alt_active = on;
  s.modes.set(mode::kAlternateScreen, on);
  if (on && clear_on_switch) clear_grid(s, s.alternate);
  s.sync_kitty_mode();
}

void set_ansi_modes(State& s, const Sequence& seq) {
  set_modes(s, kAnsiModes, seq, true);
}

void reset_ansi_modes(State& s, const Sequence& seq) {
  set_modes(s, kAnsiModes, seq, false);
}

void set_private_modes(State& s, const Sequence& seq) {
  set_modes(s, kPrivateModes, seq, true);
}

void reset_private_modes(State& s, const Sequence& seq) {
  set_modes(s, kPrivateModes, seq, false);
}

void request_ansi_mode(State& s, const Sequence& seq) {
  const uint32_t number = seq.params.get(0);
  s.write_back("\x1b[" + std::to_string(number) + ";" +
               std::to_string(mode_state(s, kAnsiModes, number)) + "$y");
}

void request_private_mode(State& s, const Sequence& seq) {
  const uint32_t number = seq.params.get(0);
  s.write_back("\x1b[?" + std::to_string(number) + ";" +
               std::to_string(mode_state(s, kPrivateModes, number)) + "$y");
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
  s.cursor.protect = false;
  // The cursor stays, a pending wrap with it, as in xterm; the margins are
  // gone, so only one at the last column still stands.
  s.cursor.pending_wrap = s.cursor.pending_wrap && s.cursor.col == s.cols() - 1;
}

void select_character_protection(State& s, const Sequence& seq) {
  switch (seq.params.get(0)) {
    case 1:
      s.cursor.protect = true;
      break;
    case 0:
    case 2:
      s.cursor.protect = false;
      break;
    default:
      break;
  }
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
