#pragma once
// The operations sequences perform on the engine's state (internal). Each is
// named after what it does; the sequence table maps sequences to them.

#include <array>
#include <string_view>

#include "vt/engine/parser.hpp"
#include "vt/engine/state.hpp"

namespace marlinth::vt::engine::detail {

using Op = void (*)(State&, const Sequence&);

// The operation for an ESC or CSI sequence, or nullptr when unsupported.
Op find_esc_op(const Sequence& seq);
Op find_marked_csi_op(const Sequence& seq);  // with a private marker or an intermediate
// CSI sequences without marker or intermediate by final byte (0x40-0x7F):
// most of what programs send, found with one load in the caller.
extern const std::array<Op, 64> kPlainCsiOps;
inline Op find_csi_op(const Sequence& seq) {
  if (seq.leader == 0 && seq.intermediate_count == 0 && seq.final >= 0x40) {
    return kPlainCsiOps[static_cast<std::size_t>(seq.final - 0x40)];
  }
  return find_marked_csi_op(seq);
}

// print.cpp
void print_ascii(State& s, std::string_view run);
void print_char(State& s, char32_t ch);
void print_text(State& s, std::u32string_view run);
void repeat_last(State& s, const Sequence& seq);  // REP

// C0 controls (controls.cpp)
void execute_control(State& s, uint8_t control);

// cursor_ops.cpp
void cursor_up(State& s, const Sequence& seq);
void cursor_down(State& s, const Sequence& seq);
void cursor_forward(State& s, const Sequence& seq);
void cursor_backward(State& s, const Sequence& seq);
void cursor_next_line(State& s, const Sequence& seq);
void cursor_previous_line(State& s, const Sequence& seq);
void cursor_column(State& s, const Sequence& seq);
void cursor_column_relative(State& s, const Sequence& seq);
void cursor_position(State& s, const Sequence& seq);
void cursor_row(State& s, const Sequence& seq);
void cursor_row_relative(State& s, const Sequence& seq);
void tab_forward(State& s, const Sequence& seq);
void tab_backward(State& s, const Sequence& seq);
void tab_clear(State& s, const Sequence& seq);
void tab_set(State& s, const Sequence& seq);
void save_cursor(State& s, const Sequence& seq);
void restore_cursor(State& s, const Sequence& seq);
void set_cursor_style(State& s, const Sequence& seq);  // DECSCUSR
void move_to(State& s, int row, int col);              // absolute, clamped, clears pending wrap
void carriage_return(State& s);
void backspace(State& s);
void horizontal_tab(State& s, int n);
// The cursor as reports give it: one-based and at least 1, in origin mode
// counted from the scroll region's top and the left margin.
int reported_row(const State& s);
int reported_col(const State& s);

// erase_ops.cpp
void erase_display(State& s, const Sequence& seq);
void erase_line(State& s, const Sequence& seq);
void erase_chars(State& s, const Sequence& seq);
void insert_chars(State& s, const Sequence& seq);
void delete_chars(State& s, const Sequence& seq);
void insert_lines(State& s, const Sequence& seq);
void delete_lines(State& s, const Sequence& seq);
void screen_alignment(State& s, const Sequence& seq);   // DECALN
void erase_cells(State& s, int row, int from, int to);  // [from, to) with the erase cell
// Inserts n erase cells at `col` of the cursor's row, shifting cells up to
// column `end` (exclusive) right; those pushed past it are lost (ICH, IRM).
void insert_blanks(State& s, int col, int end, int n);

// scroll_ops.cpp
// Copies columns [left, right] of `src` over `dst`, zero-width characters too.
void copy_margin_cells(Row& dst, const Row& src, int left, int right);
void line_feed(State& s);   // LF/VT/FF: index, plus CR in LNM
void index_down(State& s);  // IND
void reverse_index(State& s);
void next_line(State& s);  // NEL
void scroll_region_up(State& s, int n);
void scroll_region_down(State& s, int n);
void scroll_up_op(State& s, const Sequence& seq);                    // SU
void scroll_down_op(State& s, const Sequence& seq);                  // SD
void set_top_bottom_margins(State& s, const Sequence& seq);          // DECSTBM
void set_left_right_margins_or_save(State& s, const Sequence& seq);  // DECSLRM / SCOSC

// mode_ops.cpp
void set_ansi_modes(State& s, const Sequence& seq);
void reset_ansi_modes(State& s, const Sequence& seq);
void set_private_modes(State& s, const Sequence& seq);
void reset_private_modes(State& s, const Sequence& seq);
void request_ansi_mode(State& s, const Sequence& seq);     // DECRQM
void request_private_mode(State& s, const Sequence& seq);  // DECRQM ?
void keypad_application(State& s, const Sequence& seq);
void keypad_numeric(State& s, const Sequence& seq);
void set_modify_other_keys(State& s, const Sequence& seq);        // CSI > 4 ; n m
void soft_reset(State& s, const Sequence& seq);                   // DECSTR
void select_character_protection(State& s, const Sequence& seq);  // DECSCA
void full_reset(State& s, const Sequence& seq);                   // RIS
void set_alternate_screen(State& s, bool on, bool clear_on_switch);

// sgr.cpp
void select_graphic_rendition(State& s, const Sequence& seq);

// osc.cpp
void handle_osc(State& s, std::string_view payload, StringEnd end);

// reports.cpp
void device_attributes(State& s, const Sequence& seq);
void secondary_device_attributes(State& s, const Sequence& seq);
void device_status(State& s, const Sequence& seq);
void window_ops(State& s, const Sequence& seq);
void kitty_query(State& s, const Sequence& seq);
void kitty_push(State& s, const Sequence& seq);
void kitty_pop(State& s, const Sequence& seq);
void kitty_set(State& s, const Sequence& seq);

// charset ESC sequences (controls.cpp)
void designate_charset(State& s, const Sequence& seq);
void locking_shift(State& s, const Sequence& seq);
void single_shift(State& s, const Sequence& seq);

}  // namespace marlinth::vt::engine::detail
