#include "vt/engine/packed_row.hpp"

#include <bit>
#include <cstddef>
#include <cstring>

namespace marlinth::vt::engine {
namespace {

constexpr uint8_t kRowWrapped = 1;
constexpr uint8_t kRowZeroWidth = 2;

// In the text, the cell right of a wide character is this byte (the wide
// character is known by it), and a leading spacer is the next: controls are
// never printed, so neither can be a cell's own character.
constexpr char kSpacerByte = '\0';
constexpr char kLeadingSpacerByte = '\1';

constexpr uint8_t kHasFg = 1;
constexpr uint8_t kHasBg = 2;
constexpr uint8_t kHasUnderline = 4;
constexpr uint8_t kHasFlags = 8;
constexpr uint8_t kHasLink = 16;

void put_varint(std::string& out, std::size_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// Longest encoded run header: length varint, mask, three colours, flags, link.
constexpr std::size_t kMaxRunBytes = 3 + 1 + 3 * 4 + 2 + 2;

char* put_varint(char* p, std::size_t v) {
  while (v >= 0x80) {
    *p++ = static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<char>(v);
  return p;
}

char* put_color(char* p, Color c) {
  *p++ = static_cast<char>(c.kind());
  switch (c.kind()) {
    case ColorKind::Named: {
      const uint16_t s = c.slot_number();
      *p++ = static_cast<char>(s & 0xFF);
      *p++ = static_cast<char>(s >> 8);
      break;
    }
    case ColorKind::Indexed:
      *p++ = static_cast<char>(c.index());
      break;
    case ColorKind::Rgb: {
      const Rgb v = c.rgb_value();
      *p++ = static_cast<char>(v.r);
      *p++ = static_cast<char>(v.g);
      *p++ = static_cast<char>(v.b);
      break;
    }
    case ColorKind::None:
      break;
  }
  return p;
}

char* put_u16(char* p, uint16_t v) {
  *p++ = static_cast<char>(v & 0xFF);
  *p++ = static_cast<char>(v >> 8);
  return p;
}

char* put_utf8(char* p, char32_t c) {
  if (c < 0x80) {
    *p++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *p++ = static_cast<char>(0xC0 | (c >> 6));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *p++ = static_cast<char>(0xE0 | (c >> 12));
    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *p++ = static_cast<char>(0xF0 | (c >> 18));
    *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return p;
}

// Cells of one run share colours, flags (but the zero-width marker and the
// width) and link: the 16 bytes after the character, compared as two words.
static_assert(offsetof(Cell, fg) == 4 && offsetof(Cell, flags) == 16 && offsetof(Cell, link) == 18);
static_assert(std::endian::native == std::endian::little,
              "the masks below assume little-endian words");
// Width classes travel in the text (see kSpacerByte), so runs ignore them.
constexpr uint16_t kNotInRuns = cell_flag::kHasZeroWidth | cell_flag::kWidthMask;
constexpr uint64_t kRunMask = ~(static_cast<uint64_t>(kNotInRuns) << 32);
constexpr uint64_t kNoZeroWidthMask = ~(static_cast<uint64_t>(cell_flag::kHasZeroWidth) << 32);

inline uint64_t load64(const void* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint32_t load32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

char* put_run(char* p, std::size_t len, const Cell& c) {
  static const Cell plain;
  const uint16_t flags = static_cast<uint16_t>(c.flags & ~kNotInRuns);
  p = put_varint(p, len);
  const uint8_t mask =
      static_cast<uint8_t>((c.fg != plain.fg ? kHasFg : 0) | (c.bg != plain.bg ? kHasBg : 0) |
                           (c.underline != plain.underline ? kHasUnderline : 0) |
                           (flags != 0 ? kHasFlags : 0) | (c.link ? kHasLink : 0));
  *p++ = static_cast<char>(mask);
  if (mask & kHasFg) p = put_color(p, c.fg);
  if (mask & kHasBg) p = put_color(p, c.bg);
  if (mask & kHasUnderline) p = put_color(p, c.underline);
  if (mask & kHasFlags) p = put_u16(p, flags);
  if (mask & kHasLink) p = put_u16(p, c.link);
  return p;
}

// One cell's character in the text: a wide character's right half and a
// leading spacer as their marker bytes, anything else as UTF-8.
char* put_text(char* p, const Cell& c) {
  const CellWidth w = c.width();
  if (w == CellWidth::Spacer) {
    *p++ = kSpacerByte;
  } else if (w == CellWidth::LeadingSpacer) {
    *p++ = kLeadingSpacerByte;
  } else {
    p = put_utf8(p, c.ch);
  }
  return p;
}

void put_utf8(std::string& out, char32_t c) {
  char buf[4];
  out.append(buf, static_cast<std::size_t>(put_utf8(buf, c) - buf));
}

// Reads our own encoding back; a cut string reads as zeros instead of
// running past its end.
struct Reader {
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
};

}  // namespace

void pack_row(const Row& row, std::string& out) {
  pack_row(row, row.used_length(), out);
}

void pack_row(const Row& row, std::size_t used, std::string& out) {
  // One pass over the cells writes the runs into one scratch buffer and the
  // text into another, both sized for the worst case; the result is copied
  // once. No per-byte capacity checks on the hot scrolling path.
  thread_local std::string run_scratch;
  thread_local std::string text_scratch;
  const std::size_t n = used;
  if (run_scratch.size() < 16 + n * kMaxRunBytes) run_scratch.resize(16 + n * kMaxRunBytes);
  if (text_scratch.size() < n * 4) text_scratch.resize(n * 4);
  char* const runs_base = run_scratch.data();
  char* const text_base = text_scratch.data();
  char* runs = runs_base;
  char* text = text_base;
  const bool zw = !row.zero_width_list().empty();
  *runs++ = static_cast<char>((row.wrapped() ? kRowWrapped : 0) | (zw ? kRowZeroWidth : 0));
  runs = put_varint(runs, n);
  const Cell* cells = row.cells().data();
  std::size_t i = 0;
  while (i < n) {
    // The run's key stays in registers; each cell is tested against it with
    // two word loads, and a narrow ASCII character (the common case) is one
    // byte of text without any further decoding. The key's width bits are
    // clear, so a cell whose high word equals it exactly (zero-width marker
    // aside) is a narrow character.
    const std::size_t run_start = i;
    const auto* first = reinterpret_cast<const char*>(&cells[i]);
    const uint64_t key_low = load64(first + 4);
    const uint64_t key_high = load64(first + 12) & kRunMask;
    const auto* p = first;
    const auto* const stop = reinterpret_cast<const char*>(cells + n);
    // Four cells at a time while they are all narrow ASCII of the run (plain
    // text): one combined test, four bytes of text.
    constexpr std::ptrdiff_t kQuad = 4 * sizeof(Cell);
    while (stop - p >= kQuad) {
      uint64_t differ = 0;
      uint32_t chars = 0;
      for (int k = 0; k < 4; ++k) {
        const char* q = p + k * sizeof(Cell);
        differ |= (load64(q + 4) ^ key_low) | ((load64(q + 12) & kNoZeroWidthMask) ^ key_high);
        chars |= load32(q);
      }
      if (differ != 0 || chars >= 0x80) break;
      for (int k = 0; k < 4; ++k) text[k] = p[k * sizeof(Cell)];
      text += 4;
      p += kQuad;
    }
    for (; p != stop; p += sizeof(Cell)) {
      if (load64(p + 4) != key_low) break;
      const uint64_t high = load64(p + 12) & kNoZeroWidthMask;
      char32_t ch;
      std::memcpy(&ch, p, sizeof ch);
      if (high == key_high && ch < 0x80) {
        *text++ = static_cast<char>(ch);
        continue;
      }
      if ((high & kRunMask) != key_high) break;
      text = put_text(text, *reinterpret_cast<const Cell*>(p));
    }
    i = static_cast<std::size_t>(reinterpret_cast<const Cell*>(p) - cells);
    runs = put_run(runs, i - run_start, cells[run_start]);
  }
  const auto run_bytes = static_cast<std::size_t>(runs - runs_base);
  const auto text_bytes = static_cast<std::size_t>(text - text_base);
  out.resize(run_bytes + text_bytes);
  std::memcpy(out.data(), runs_base, run_bytes);
  std::memcpy(out.data() + run_bytes, text_base, text_bytes);
  if (zw) {
    put_varint(out, row.zero_width_list().size());
    for (const auto& z : row.zero_width_list()) {
      put_varint(out, z.column);
      put_varint(out, z.chars.size());
      for (char32_t c : z.chars) put_utf8(out, c);
    }
  }
}

void unpack_row(std::string_view packed, std::size_t cols, Row& out) {
  Reader r{reinterpret_cast<const unsigned char*>(packed.data()),
           reinterpret_cast<const unsigned char*>(packed.data()) + packed.size()};
  const uint8_t row_flags = r.byte();
  const std::size_t n = r.varint();
  if (out.size() != cols) out.resize(cols, Cell{});
  out.reset(Cell{});
  out.set_wrapped(row_flags & kRowWrapped);
  Cell* cells = out.data();
  std::size_t i = 0;
  while (i < n && r.p < r.end) {
    const std::size_t len = r.varint();
    const uint8_t mask = r.byte();
    Cell c;
    if (mask & kHasFg) c.fg = r.color();
    if (mask & kHasBg) c.bg = r.color();
    if (mask & kHasUnderline) c.underline = r.color();
    if (mask & kHasFlags) c.flags = r.u16();
    if (mask & kHasLink) c.link = r.u16();
    for (std::size_t k = 0; k < len && i < n; ++k, ++i) {
      if (i < cols) cells[i] = c;
    }
  }
  for (std::size_t k = 0; k < n; ++k) {
    const char32_t ch = r.utf8();
    if (k >= cols) continue;
    if (ch == static_cast<char32_t>(kSpacerByte)) {
      cells[k].set_width(CellWidth::Spacer);
      if (k > 0) cells[k - 1].set_width(CellWidth::Wide);
    } else if (ch == static_cast<char32_t>(kLeadingSpacerByte)) {
      cells[k].set_width(CellWidth::LeadingSpacer);
    } else {
      cells[k].ch = ch;
    }
  }
  // A wide character cut in half by a narrower grid leaves no orphan.
  if (n > 0 && cols > 0 && n >= cols && cells[cols - 1].width() == CellWidth::Wide) {
    cells[cols - 1] = Cell{};
  }
  if (row_flags & kRowZeroWidth) {
    const std::size_t count = r.varint();
    for (std::size_t k = 0; k < count && r.p < r.end; ++k) {
      const std::size_t col = r.varint();
      const std::size_t len = r.varint();
      std::u32string chars;
      for (std::size_t m = 0; m < len && r.p < r.end; ++m) chars.push_back(r.utf8());
      if (col < cols) {
        cells[col].flags &= static_cast<uint16_t>(~cell_flag::kHasZeroWidth);
        out.set_zero_width(col, std::move(chars));
      }
    }
  }
}

}  // namespace marlinth::vt::engine
