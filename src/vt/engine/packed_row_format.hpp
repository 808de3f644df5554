#pragma once
// The byte layout of a packed row (see packed_row.hpp), shared by the packer,
// the unpacker and the in-place reader of packed_row_reader.hpp: the flag
// bits, the marker bytes standing for a wide character's halves, the run
// header's field bits, and a reader of these bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "vt/engine/color.hpp"

namespace marlinth::vt::engine::packed_format {

inline constexpr uint8_t kRowWrapped = 1;
inline constexpr uint8_t kRowZeroWidth = 2;

// In the text, the cell right of a wide character is this byte (the wide
// character is known by it), and a leading spacer is the next: controls are
// never printed, so neither can be a cell's own character.
inline constexpr char kSpacerByte = '\0';
inline constexpr char kLeadingSpacerByte = '\1';

inline constexpr uint8_t kHasFg = 1;
inline constexpr uint8_t kHasBg = 2;
inline constexpr uint8_t kHasUnderline = 4;
inline constexpr uint8_t kHasFlags = 8;
inline constexpr uint8_t kHasLink = 16;

// Reads our own encoding back; a cut string reads as zeros instead of
// running past its end.
struct ByteReader {
  const unsigned char* p;
  const unsigned char* end;
  uint8_t byte() { return p < end ? *p++ : 0; }
  std::size_t varint() {
    std::size_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const uint8_t b = byte();
      v |= static_cast<std::size_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) break;
    }
    return v;
  }
  uint16_t u16() {
    const uint16_t lo = byte();
    return static_cast<uint16_t>(lo | (byte() << 8));
  }
  Color color() {
    switch (static_cast<ColorKind>(byte())) {
      case ColorKind::Named:
        return Color::named(u16());
      case ColorKind::Indexed:
        return Color::indexed(byte());
      case ColorKind::Rgb: {
        const uint8_t r = byte();
        const uint8_t g = byte();
        return Color::rgb(Rgb{r, g, byte()});
      }
      case ColorKind::None:
        return Color::none();
    }
    return Color::none();
  }
  char32_t utf8() {
    const uint8_t b = byte();
    if (b < 0x80) return b;
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    char32_t c = b & (0x3F >> extra);
    while (extra-- > 0) c = (c << 6) | (byte() & 0x3F);
    return c;
  }
  // Steps over one character of the text, as utf8() would read it.
  void skip_utf8() {
    if (p >= end) return;
    const uint8_t b = *p;
    const std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    p += std::min<std::size_t>(len, static_cast<std::size_t>(end - p));
  }
};

}  // namespace marlinth::vt::engine::packed_format
