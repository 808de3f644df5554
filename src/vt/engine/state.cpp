/*
 * Sets up a state whose margins span the whole screen, and derives the kitty keyboard flags from
 * the active screen's stack.
 */
#include "vt/engine/state.hpp"

namespace marlinth::vt::engine::detail {

State::State(RowCount rows, ColumnCount cols, TerminalOptions opts, Listener* l)
    : options(opts),
      listener(l),
      normal(rows, cols, opts.scrollback),
      alternate(rows, cols, 0),
      tabs(cols.value) {
  scroll_bottom = normal.rows().value;
  margin_right = normal.cols().value - 1;
}

uint8_t State::kitty_flags() const {
  const auto& stack = kitty_stack[alt_active ? 1 : 0];
  return stack.empty() ? 0 : stack.back();
}

// `modes` holds its own copy, refreshed only by calling this.
void State::sync_kitty_mode() {
  modes.set_kitty_flags(kitty_flags());
}

}  // namespace marlinth::vt::engine::detail
