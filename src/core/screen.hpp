#pragma once
// The screen as rows of cells: the snapshot of what one terminal shows, which
// every consumer of terminal content (updates, replay, recordings, `dump`)
// works from.
//
// Coordinates: rows and columns are 0-based screen positions; `top_line` and
// hidden ranges are absolute buffer line numbers of the terminal object.
// Colours stay symbolic (default, indexed, dim, direct) and are resolved
// against a palette only by whoever draws. A `Cell` is a fixed small record;
// its rare parts (combining characters, hyperlink) live behind one pointer, so
// rows copy and compare quickly. Records keep their fields in wire order.

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/term_size.hpp"
#include "core/heap_optional.hpp"

namespace marlinth::core {

// U+10EEEE: a cell that shows part of an image through a Unicode placeholder.
inline constexpr char32_t kPlaceholderChar = 0x10EEEE;

enum class ColorKind : uint8_t {
  Foreground = 0,
  Background = 1,
  CursorColor = 2,
  BrightForeground = 3,
  DimForeground = 4,
  Indexed = 5,
  DimIndexed = 6,
  Rgb = 7,
};

// A kind byte and up to three payload bytes; payload a kind does not use never
// takes part in equality.
struct CellColor {
  ColorKind kind = ColorKind::Foreground;
  uint8_t p0 = 0;  // index, or red
  uint8_t p1 = 0;  // green
  uint8_t p2 = 0;  // blue

  static constexpr CellColor foreground() { return {ColorKind::Foreground}; }
  static constexpr CellColor background() { return {ColorKind::Background}; }
  static constexpr CellColor indexed(uint8_t i) { return {ColorKind::Indexed, i}; }
  static constexpr CellColor dim_indexed(uint8_t i) { return {ColorKind::DimIndexed, i}; }
  static constexpr CellColor rgb(uint8_t r, uint8_t g, uint8_t b) {
    return {ColorKind::Rgb, r, g, b};
  }
  static constexpr CellColor of(ColorKind kind) { return {kind}; }

  friend constexpr bool operator==(const CellColor& a, const CellColor& b) {
    // Nearly every comparison is of two colours made alike, byte for byte:
    // one compare answers it without a branch on the kind.
    if (std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b)) return true;
    if (a.kind != b.kind) return false;
    switch (a.kind) {
      case ColorKind::Indexed:
      case ColorKind::DimIndexed:
        return a.p0 == b.p0;
      case ColorKind::Rgb:
        return a.p0 == b.p0 && a.p1 == b.p1 && a.p2 == b.p2;
      default:
        return true;
    }
  }
};
static_assert(sizeof(CellColor) == 4);

// Attribute bits of `Cell::attrs`; bits 11-15 are zero.
namespace attr {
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
inline constexpr uint16_t kStrikeout = 1u << 10;
}  // namespace attr

enum class CellWidth : uint8_t {
  Normal = 0,
  Wide = 1,           // first half of a double-width character
  Spacer = 2,         // second half; its `ch` carries nothing to show
  LeadingSpacer = 3,  // blank last column left when a wide character wrapped
};

struct Hyperlink {
  std::string id;
  std::string uri;
  friend bool operator==(const Hyperlink&, const Hyperlink&) = default;
};

struct CellExtra {
  std::vector<char32_t> zero_width;  // combining characters after `ch`, in order
  std::optional<Hyperlink> link;
  friend bool operator==(const CellExtra&, const CellExtra&) = default;
};

struct Cell {
  char32_t ch = U' ';
  CellColor fg = CellColor::foreground();
  CellColor bg = CellColor::background();
  std::optional<CellColor> underline_color;
  uint16_t attrs = 0;
  CellWidth width = CellWidth::Normal;
  HeapOptional<CellExtra> extra;

  friend bool operator==(const Cell&, const Cell&) = default;
};
// Screens are copied per client per turn: keep the common cell this small.
static_assert(sizeof(Cell) <= 32);

struct Row {
  std::vector<Cell> cells;  // one per column
  bool wrapped = false;     // the line continues on the next row (soft wrap)
  friend bool operator==(const Row&, const Row&) = default;
};

// A palette slot a program changed (OSC 4, 10, 11, 12 and kin).
struct ColorChange {
  CellColor slot;
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  friend bool operator==(const ColorChange&, const ColorChange&) = default;
};

enum class CursorShape : uint8_t { Block = 0, Underline = 1, Beam = 2, HollowBlock = 3 };

struct ScreenCursor {
  uint16_t row = 0;  // clamped to 65535
  uint16_t col = 0;  // clamped to 65535
  CursorShape shape = CursorShape::Block;
  bool blinking = false;
  bool visible = true;
  friend bool operator==(const ScreenCursor&, const ScreenCursor&) = default;
};

// Bits of `Screen::modes`.
namespace mode {
inline constexpr uint32_t kAlternateScreen = 1u << 0;
inline constexpr uint32_t kAppCursorKeys = 1u << 1;
inline constexpr uint32_t kAppKeypad = 1u << 2;
inline constexpr uint32_t kBracketedPaste = 1u << 3;
inline constexpr uint32_t kFocusReports = 1u << 4;
inline constexpr uint32_t kAlternateScroll = 1u << 5;
inline constexpr uint32_t kMouseClick = 1u << 6;
inline constexpr uint32_t kMouseDrag = 1u << 7;
inline constexpr uint32_t kMouseMotion = 1u << 8;
inline constexpr uint32_t kMouseSgr = 1u << 9;
inline constexpr uint32_t kMouseUtf8 = 1u << 10;
inline constexpr uint32_t kAutoWrap = 1u << 11;
inline constexpr uint32_t kOrigin = 1u << 12;
inline constexpr uint32_t kInsert = 1u << 13;
inline constexpr uint32_t kNewLine = 1u << 14;
inline constexpr uint32_t kUrgencyHints = 1u << 15;
inline constexpr uint32_t kKittyDisambiguate = 1u << 16;
inline constexpr uint32_t kKittyEventTypes = 1u << 17;
inline constexpr uint32_t kKittyAlternateKeys = 1u << 18;
inline constexpr uint32_t kKittyAllKeys = 1u << 19;
inline constexpr uint32_t kKittyAssociatedText = 1u << 20;
// A line is read without echo (a password prompt); set by the session host.
inline constexpr uint32_t kNoEcho = 1u << 21;
}  // namespace mode

// A folded range of absolute lines [start, end).
struct LineRange {
  uint64_t start = 0;
  uint64_t end = 0;
  friend bool operator==(const LineRange&, const LineRange&) = default;
};

struct Screen {
  base::TermSize size;
  uint64_t top_line = 0;       // absolute line shown in row 0
  uint32_t history = 0;        // scrollback lines above, clamped
  uint32_t scroll_offset = 0;  // lines scrolled back from the bottom; 0 live
  std::vector<Row> rows;
  ScreenCursor cursor;
  uint32_t modes = 0;
  std::optional<std::string> title;
  std::vector<ColorChange> colors;  // changed slots, in slot order
  std::vector<LineRange> hidden;    // folded ranges, sorted; empty unless folded

  friend bool operator==(const Screen&, const Screen&) = default;
};

// A cell showing part of an image through a Unicode placeholder.
struct PlaceholderRef {
  uint64_t column = 0;  // index in the row, spacers counted
  uint32_t image_id = 0;
  uint32_t placement_id = 0;
  uint16_t image_row = 0;
  uint16_t image_col = 0;
  friend bool operator==(const PlaceholderRef&, const PlaceholderRef&) = default;
};

// The row's characters with zero-width characters after each, spacers
// skipped, tabs and placeholders as spaces, trailing U+0020 removed.
std::string row_text(const Row& row);
// Row texts joined by "\n", empty rows at the end dropped, ended by "\n"
// unless empty.
std::string screen_text(const Screen& screen);
// `size.rows` rows of `size.cols` blank cells, cursor shown at the top left.
Screen blank_screen(base::TermSize size);
Row blank_row(uint16_t cols);
// The image placeholders of a row, in column order.
std::vector<PlaceholderRef> placeholder_refs(const Row& row);

}  // namespace marlinth::core
