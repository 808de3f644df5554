#pragma once
// Coordinates at the engine's interface, as types of their own so one kind
// can't be passed where another is meant:
//   `AbsoluteLine`  counts every line since the grid began: the screen's top
//                   row of a fresh grid is 0, and each line leaving the top
//                   adds one. It stays with its text while output scrolls.
//   `ScreenLine`    is relative to the screen: 0 its top row, negative lines
//                   in the scrollback (-1 the newest kept).
//   `RowIndex`, `ColumnIndex`  a cell's place on the screen, from 0 (the top
//                   row, the left column).
//   `RowCount`, `ColumnCount`  a screen's size, or a distance between two
//                   places along one axis.
// Screen row r is `ScreenLine{r}`; its absolute number is
// `top_line().value + r`. All are bare integers underneath: passing one
// costs what passing the integer does.
//
// A place and a count along the same axis combine as places and distances do
// (index + count is an index, index - index a count); rows never mix with
// columns, nor places with sizes. They are made only by naming them (no
// brace elision can fill a pair of them from two bare ints), and `.value`
// unwraps, which hot loops do once.

#include <compare>
#include <cstdint>
#include <type_traits>

namespace marlinth::vt::engine {

struct AbsoluteLine {
  uint64_t value = 0;

  friend constexpr auto operator<=>(AbsoluteLine, AbsoluteLine) = default;
};

struct ScreenLine {
  int64_t value = 0;

  friend constexpr auto operator<=>(ScreenLine, ScreenLine) = default;
};

namespace detail {

struct RowAxis;
struct ColumnAxis;

template <class Axis>
struct Count {
  int value = 0;

  constexpr Count() = default;
  constexpr explicit Count(int n) : value(n) {}

  friend constexpr auto operator<=>(Count, Count) = default;
  friend constexpr Count operator+(Count a, Count b) { return Count{a.value + b.value}; }
  friend constexpr Count operator-(Count a, Count b) { return Count{a.value - b.value}; }
};

template <class Axis>
struct Index {
  int value = 0;

  constexpr Index() = default;
  constexpr explicit Index(int i) : value(i) {}

  friend constexpr auto operator<=>(Index, Index) = default;
  friend constexpr Index operator+(Index i, Count<Axis> n) { return Index{i.value + n.value}; }
  friend constexpr Index operator-(Index i, Count<Axis> n) { return Index{i.value - n.value}; }
  friend constexpr Count<Axis> operator-(Index a, Index b) {
    return Count<Axis>{a.value - b.value};
  }
};

}  // namespace detail

using RowIndex = detail::Index<detail::RowAxis>;
using ColumnIndex = detail::Index<detail::ColumnAxis>;
using RowCount = detail::Count<detail::RowAxis>;
using ColumnCount = detail::Count<detail::ColumnAxis>;

// The last row or column of a screen that size.
constexpr RowIndex last_row(RowCount rows) {
  return RowIndex{rows.value - 1};
}
constexpr ColumnIndex last_column(ColumnCount cols) {
  return ColumnIndex{cols.value - 1};
}

static_assert(sizeof(RowIndex) == sizeof(int) && std::is_trivially_copyable_v<RowIndex>);
static_assert(sizeof(ColumnCount) == sizeof(int) && std::is_trivially_copyable_v<ColumnCount>);
static_assert(!std::is_convertible_v<int, RowIndex> && !std::is_convertible_v<RowIndex, int>);
static_assert(!std::is_convertible_v<RowIndex, ColumnIndex>);
static_assert(!std::is_convertible_v<RowCount, RowIndex>);

}  // namespace marlinth::vt::engine
