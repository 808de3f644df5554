// The table of supported ESC and CSI sequences: a sequence's shape (leader,
// intermediate, final byte) maps to the operation that performs it. The table
// is sorted at compile time and searched by binary search.

#include <algorithm>
#include <array>

#include "vt/engine/ops.hpp"

namespace marlinth::vt::engine::detail {
namespace {

// The kind is part of the key because ESC and CSI share final bytes: ESC D is index, CSI D moves
// the cursor backward.
enum class Kind : uint8_t { Esc, Csi };

// Packs the shape into one integer, one byte per part, with 0 for an absent leader or
// intermediate. CSI ? h becomes 0x013F0068. The casts through `uint8_t` stop a negative char from
// sign-extending over the higher bytes.
constexpr uint32_t key(Kind kind, char leader, char intermediate, char final) {
  return static_cast<uint32_t>(kind) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(leader)) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(intermediate)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(final));
}

struct Entry {
  uint32_t key;
  Op op;
};

void op_save(State& s, const Sequence& q) {
  save_cursor(s, q);
}
void op_restore(State& s, const Sequence& q) {
  restore_cursor(s, q);
}
// Adapts a function that takes only the state to the `Op` signature; the sequence has nothing it
// needs.
void op_index(State& s, const Sequence&) {
  index_down(s);
}
void op_next_line(State& s, const Sequence&) {
  next_line(s);
}
void op_reverse_index(State& s, const Sequence&) {
  reverse_index(s);
}
// Gives a recognised sequence without effect a non-null operation, so a lookup can tell it from an
// unknown one.
void op_nothing(State&, const Sequence&) {}

// The array's size is deduced from the list and the order is fixed by the sort below, so a new
// entry can go wherever it reads best. Several shapes may share one operation, which then tells
// them apart by the sequence it receives, as `designate_charset` is given every charset shape.
constexpr auto kTable = [] {
  constexpr Kind E = Kind::Esc;
  constexpr Kind C = Kind::Csi;
  std::array table{
      // ESC sequences.
      Entry{key(E, 0, 0, '7'), op_save},
      Entry{key(E, 0, 0, '8'), op_restore},
      Entry{key(E, 0, 0, '='), keypad_application},
      Entry{key(E, 0, 0, '>'), keypad_numeric},
      Entry{key(E, 0, 0, 'D'), op_index},
      Entry{key(E, 0, 0, 'E'), op_next_line},
      Entry{key(E, 0, 0, 'H'), tab_set},
      Entry{key(E, 0, 0, 'M'), op_reverse_index},
      Entry{key(E, 0, 0, 'N'), single_shift},
      Entry{key(E, 0, 0, 'O'), single_shift},
      Entry{key(E, 0, 0, '\\'), op_nothing},  // ST
      Entry{key(E, 0, 0, 'c'), full_reset},
      Entry{key(E, 0, 0, 'n'), locking_shift},
      Entry{key(E, 0, 0, 'o'), locking_shift},
      Entry{key(E, 0, '#', '8'), screen_alignment},
      Entry{key(E, 0, '(', '0'), designate_charset},
      Entry{key(E, 0, '(', 'A'), designate_charset},
      Entry{key(E, 0, '(', 'B'), designate_charset},
      Entry{key(E, 0, ')', '0'), designate_charset},
      Entry{key(E, 0, ')', 'A'), designate_charset},
      Entry{key(E, 0, ')', 'B'), designate_charset},
      Entry{key(E, 0, '*', '0'), designate_charset},
      Entry{key(E, 0, '*', 'A'), designate_charset},
      Entry{key(E, 0, '*', 'B'), designate_charset},
      Entry{key(E, 0, '+', '0'), designate_charset},
      Entry{key(E, 0, '+', 'A'), designate_charset},
      Entry{key(E, 0, '+', 'B'), designate_charset},
      // CSI sequences without a private marker.
      Entry{key(C, 0, 0, '@'), insert_chars},
      Entry{key(C, 0, 0, 'A'), cursor_up},
      Entry{key(C, 0, 0, 'B'), cursor_down},
      Entry{key(C, 0, 0, 'C'), cursor_forward},
      Entry{key(C, 0, 0, 'D'), cursor_backward},
      Entry{key(C, 0, 0, 'E'), cursor_next_line},
      Entry{key(C, 0, 0, 'F'), cursor_previous_line},
      Entry{key(C, 0, 0, 'G'), cursor_column},
      Entry{key(C, 0, 0, 'H'), cursor_position},
      Entry{key(C, 0, 0, 'I'), tab_forward},
      Entry{key(C, 0, 0, 'J'), erase_display},
      Entry{key(C, 0, 0, 'K'), erase_line},
      Entry{key(C, 0, 0, 'L'), insert_lines},
      Entry{key(C, 0, 0, 'M'), delete_lines},
      Entry{key(C, 0, 0, 'P'), delete_chars},
      Entry{key(C, 0, 0, 'S'), scroll_up_op},
      Entry{key(C, 0, 0, 'T'), scroll_down_op},
      Entry{key(C, 0, 0, 'X'), erase_chars},
      Entry{key(C, 0, 0, 'Z'), tab_backward},
      Entry{key(C, 0, 0, '`'), cursor_column},
      Entry{key(C, 0, 0, 'a'), cursor_column_relative},
      Entry{key(C, 0, 0, 'b'), repeat_last},
      Entry{key(C, 0, 0, 'c'), device_attributes},
      Entry{key(C, 0, 0, 'd'), cursor_row},
      Entry{key(C, 0, 0, 'e'), cursor_row_relative},
      Entry{key(C, 0, 0, 'f'), cursor_position},
      Entry{key(C, 0, 0, 'g'), tab_clear},
      Entry{key(C, 0, 0, 'h'), set_ansi_modes},
      Entry{key(C, 0, 0, 'l'), reset_ansi_modes},
      Entry{key(C, 0, 0, 'm'), select_graphic_rendition},
      Entry{key(C, 0, 0, 'n'), device_status},
      Entry{key(C, 0, 0, 'r'), set_top_bottom_margins},
      Entry{key(C, 0, 0, 's'), set_left_right_margins_or_save},
      Entry{key(C, 0, 0, 't'), window_ops},
      Entry{key(C, 0, 0, 'u'), op_restore},  // SCORC
      Entry{key(C, 0, ' ', 'q'), set_cursor_style},
      Entry{key(C, 0, '!', 'p'), soft_reset},
      Entry{key(C, 0, '"', 'q'), select_character_protection},
      Entry{key(C, 0, '$', 'p'), request_ansi_mode},
      // CSI sequences with a private marker.
      Entry{key(C, '<', 0, 'u'), kitty_pop},
      Entry{key(C, '=', 0, 'u'), kitty_set},
      Entry{key(C, '>', 0, 'c'), secondary_device_attributes},
      Entry{key(C, '>', 0, 'm'), set_modify_other_keys},
      Entry{key(C, '>', 0, 'u'), kitty_push},
      Entry{key(C, '?', 0, 'J'), erase_display},  // DECSED: no protected cells are kept apart
      Entry{key(C, '?', 0, 'K'), erase_line},     // DECSEL
      Entry{key(C, '?', 0, 'h'), set_private_modes},
      Entry{key(C, '?', 0, 'l'), reset_private_modes},
      Entry{key(C, '?', 0, 'u'), kitty_query},
      Entry{key(C, '?', '$', 'p'), request_private_mode},
  };
  // `find` and the duplicate check below both rely on this order.
  std::sort(table.begin(), table.end(),
            [](const Entry& a, const Entry& b) { return a.key < b.key; });
  return table;
}();

// Sorting puts equal keys side by side, so comparing neighbours finds every duplicate. Without
// this check a second entry for a shape would compile and never be found.
static_assert(std::adjacent_find(kTable.begin(), kTable.end(),
                                 [](const Entry& a, const Entry& b) { return a.key == b.key; }) ==
                  kTable.end(),
              "each sequence shape has one operation");

// Returns null for a shape that is not in the table, so the result must be tested before it is
// called.
constexpr Op find(uint32_t k) {
  const auto it = std::lower_bound(kTable.begin(), kTable.end(), k,
                                   [](const Entry& e, uint32_t v) { return e.key < v; });
  // `lower_bound` gives the first key not less than k, which may belong to another shape or be the
  // end, hence both tests.
  return it != kTable.end() && it->key == k ? it->op : nullptr;
}

// Precomputes the lookup for CSI sequences with neither leader nor intermediate, indexed by final
// byte minus 0x40: 'A' (0x41) is slot 1 and 'm' (0x6D) slot 45. Final bytes without an entry, such
// as 'i', leave a null slot.
constexpr std::array<Op, 64> plain_csi_ops() {
  std::array<Op, 64> ops{};
  for (int f = 0x40; f < 0x80; ++f)
    ops[static_cast<std::size_t>(f - 0x40)] = find(key(Kind::Csi, 0, 0, static_cast<char>(f)));
  return ops;
}

}  // namespace

// `constinit` makes the build fail if this ever needed run-time initialisation, so the table is
// ready before any static constructor runs.
constinit const std::array<Op, 64> kPlainCsiOps = plain_csi_ops();

Op find_esc_op(const Sequence& seq) {
  // The key has room for one intermediate, so a longer sequence has no shape to look up.
  if (seq.intermediate_count > 1) return nullptr;
  // The leader is fixed at 0, as in every ESC entry. ESC ( B finds `designate_charset`, while ESC
  // ( Z finds nothing.
  return find(key(Kind::Esc, 0, seq.intermediate(), seq.final));
}

// Covers the CSI shapes the plain table leaves out. The leader takes part in the key, so CSI ? h
// reaches `set_private_modes` and CSI h `set_ansi_modes`.
Op find_marked_csi_op(const Sequence& seq) {
  if (seq.intermediate_count > 1) return nullptr;
  return find(key(Kind::Csi, seq.leader, seq.intermediate(), seq.final));
}

}  // namespace marlinth::vt::engine::detail
