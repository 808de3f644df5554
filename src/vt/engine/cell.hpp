#pragma once
// One grid cell and the pen that new text is written with.
//
// A cell is 20 bytes (pinned below): its character, three colours, flags and a
// hyperlink number. Rare data lives elsewhere: zero-width characters in the
// row's side list (flag `kHasZeroWidth` marks the cell), hyperlink targets in
// the terminal's hyperlink table (`link` 0 means none). A blank cell holds a
// space. The width class says how a cell relates to a double-width character:
// `Wide` is the character's own (left) cell, `Spacer` the cell right of it,
// `LeadingSpacer` the cell left empty at a row's end when a wide character had
// to wrap to the next row.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "vt/engine/color.hpp"

namespace marlinth::vt::engine {

// Bits 0-10 of the flags, in the order screens export them.
namespace cell_flag {
inline constexpr uint16_t kBold = 1u << 0;
inline constexpr uint16_t kDim = 1u << 1;
inline constexpr uint16_t kItalic = 1u << 2;
inline constexpr uint16_t kUnderline = 1u << 3;
inline constexpr uint16_t kDoubleUnderline = 1u << 4;
inline constexpr uint16_t kCurlyUnderline = 1u << 5;
inline constexpr uint16_t kDottedUnderline = 1u << 6;
inline constexpr uint16_t kDashedUnderline = 1u << 7;
inline constexpr uint16_t kInverse = 1u << 8;
inline constexpr uint16_t kHidden = 1u << 9;
inline constexpr uint16_t kStrike = 1u << 10;
inline constexpr uint16_t kAnyUnderline =
    kUnderline | kDoubleUnderline | kCurlyUnderline | kDottedUnderline | kDashedUnderline;
inline constexpr uint16_t kAttributeMask = 0x07FF;
// Bits 11-12: the width class.
inline constexpr int kWidthShift = 11;
inline constexpr uint16_t kWidthMask = 3u << kWidthShift;
// The row's side list holds zero-width characters for this cell.
inline constexpr uint16_t kHasZeroWidth = 1u << 13;
}  // namespace cell_flag

enum class CellWidth : uint8_t { Normal = 0, Wide = 1, Spacer = 2, LeadingSpacer = 3 };

struct Cell {
  char32_t ch = U' ';
  Color fg = Color::default_foreground();
  Color bg = Color::default_background();
  Color underline = Color::none();
  uint16_t flags = 0;
  uint16_t link = 0;

  CellWidth width() const {
    return static_cast<CellWidth>((flags & cell_flag::kWidthMask) >> cell_flag::kWidthShift);
  }
  void set_width(CellWidth w) {
    flags = static_cast<uint16_t>((flags & ~cell_flag::kWidthMask) |
                                  (static_cast<uint16_t>(w) << cell_flag::kWidthShift));
  }
  bool has_zero_width() const { return flags & cell_flag::kHasZeroWidth; }

  // Same look and link, whatever the character and width.
  bool same_attributes(const Cell& o) const {
    return fg == o.fg && bg == o.bg && underline == o.underline && link == o.link &&
           ((flags ^ o.flags) & cell_flag::kAttributeMask) == 0;
  }

  friend bool operator==(const Cell&, const Cell&) = default;
};

static_assert(sizeof(Cell) == 20, "cells are the hot path's unit: keep them small");

// Whether `cell` is a default blank. One compare of its bytes, which equal
// bytes decide since every field is an integer without padding: the fill
// paths ask it for every row they touch, and a field-by-field compare there
// costs as much as the fill whenever the compiler keeps it out of line.
inline bool is_default_cell(const Cell& cell) {
  static_assert(std::has_unique_object_representations_v<Cell>);
  static constexpr Cell kDefault{};
  return std::memcmp(&cell, &kDefault, sizeof(Cell)) == 0;
}

// A blank cell carrying only the background (erase fills with it, as xterm's
// back-colour erase does).
inline Cell blank_cell(Color bg = Color::default_background()) {
  Cell c;
  c.bg = bg;
  return c;
}

}  // namespace marlinth::vt::engine
