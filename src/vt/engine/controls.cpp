// C0 controls, and the ESC sequences that pick character sets.

#include "vt/engine/ops.hpp"

namespace marlinth::vt::engine::detail {

void execute_control(State& s, uint8_t control) {
  s.last_valid = false;
  switch (control) {
    case 0x07:
      s.emit(Bell{});
      break;
    case 0x08:
      backspace(s);
      break;
    case 0x09:
      horizontal_tab(s, 1);
      break;
    case 0x0A:
    case 0x0B:
    case 0x0C:
      line_feed(s);
      break;
    case 0x0D:
      carriage_return(s);
      break;
    case 0x0E:
      s.cursor.charsets.gl = 1;
      break;  // SO
    case 0x0F:
      s.cursor.charsets.gl = 0;
      break;  // SI
    default:
      break;
  }
}

void designate_charset(State& s, const Sequence& seq) {
  std::size_t slot = 0;
  switch (seq.intermediate()) {
    case '(':
      slot = 0;
      break;
    case ')':
      slot = 1;
      break;
    case '*':
      slot = 2;
      break;
    case '+':
      slot = 3;
      break;
    default:
      return;
  }
  s.cursor.charsets.slots[slot] = charset_for_final(seq.final);
}

void locking_shift(State& s, const Sequence& seq) {
  // LS2 (ESC n) and LS3 (ESC o) invoke G2/G3 into GL.
  s.cursor.charsets.gl = seq.final == 'n' ? 2 : 3;
}

void single_shift(State& s, const Sequence& seq) {
  s.cursor.charsets.single_shift = seq.final == 'N' ? 2 : 3;
}

}  // namespace marlinth::vt::engine::detail
