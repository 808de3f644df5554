#pragma once
// Line numbers at the engine's interface, as types of their own so one kind
// can't be passed where the other is meant:
//   `AbsoluteLine`  counts every line since the grid began: the screen's top
//                   row of a fresh grid is 0, and each line leaving the top
//                   adds one. It stays with its text while output scrolls.
//   `ScreenLine`    is relative to the screen: 0 its top row, negative lines
//                   in the scrollback (-1 the newest kept).
// Screen row r is `ScreenLine{r}`; its absolute number is
// `top_line().value + r`. Both are bare integers underneath: passing one
// costs what passing the integer does.

#include <compare>
#include <cstdint>

namespace marlinth::vt::engine {

struct AbsoluteLine {
  uint64_t value = 0;

  friend constexpr auto operator<=>(AbsoluteLine, AbsoluteLine) = default;
};

struct ScreenLine {
  int64_t value = 0;

  friend constexpr auto operator<=>(ScreenLine, ScreenLine) = default;
};

}  // namespace marlinth::vt::engine
