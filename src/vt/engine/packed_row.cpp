#include "vt/engine/packed_row.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "vt/engine/cpu.hpp"
#include "vt/engine/packed_row_format.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace marlinth::vt::engine {
namespace {

using namespace packed_format;

// Longest varint of a size_t.
constexpr std::size_t kMaxVarintBytes = 10;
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

// Bytes each colour kind takes in a run header: the kind, then its data.
constexpr std::size_t kColorBytes[4] = {3, 2, 4, 1};
static_assert(static_cast<int>(ColorKind::Named) == 0 &&
              static_cast<int>(ColorKind::Indexed) == 1 && static_cast<int>(ColorKind::Rgb) == 2 &&
              static_cast<int>(ColorKind::None) == 3);
static_assert(sizeof(Color) == 4);
static_assert(std::bit_cast<std::array<uint8_t, 4>>(Color::named(0x1234)) ==
                      std::array<uint8_t, 4>{0, 0x34, 0x12, 0} &&
                  std::bit_cast<std::array<uint8_t, 4>>(Color::indexed(7)) ==
                      std::array<uint8_t, 4>{1, 7, 0, 0} &&
                  std::bit_cast<std::array<uint8_t, 4>>(Color::rgb(Rgb{1, 2, 3})) ==
                      std::array<uint8_t, 4>{2, 1, 2, 3},
              "a colour in memory is its kind byte, then its data bytes in stored order");

// A colour is stored as its kind byte then its data bytes, which is its own
// layout in memory: all four bytes are copied and only those that count are
// kept, so the mix of colour kinds in a row costs no branches. Needs four
// bytes of room.
char* put_color(char* p, Color c, bool present) {
  std::memcpy(p, &c, sizeof c);
  const auto kind = static_cast<std::size_t>(c.kind()) & 3;
  return p + (present ? kColorBytes[kind] : 0);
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

uint32_t color_word(Color c) {
  return std::bit_cast<uint32_t>(c);
}

// Fields are written whether present or not and only kept when present, as
// in put_color: runs alternate between colour kinds too often for branches
// to guess. Needs kMaxRunBytes + 4 bytes of room.
char* put_run(char* p, std::size_t len, const Cell& c) {
  static constexpr Cell plain;
  const uint16_t flags = static_cast<uint16_t>(c.flags & ~kNotInRuns);
  p = put_varint(p, len);
  // Compared as words: member by member would branch on each byte.
  const bool fg = color_word(c.fg) != color_word(plain.fg);
  const bool bg = color_word(c.bg) != color_word(plain.bg);
  const bool underline = color_word(c.underline) != color_word(plain.underline);
  const bool has_flags = flags != 0;
  const bool link = c.link != 0;
  *p++ = static_cast<char>((fg ? kHasFg : 0) | (bg ? kHasBg : 0) | (underline ? kHasUnderline : 0) |
                           (has_flags ? kHasFlags : 0) | (link ? kHasLink : 0));
  p = put_color(p, c.fg, fg);
  p = put_color(p, c.bg, bg);
  p = put_color(p, c.underline, underline);
  std::memcpy(p, &flags, sizeof flags);
  p += has_flags ? sizeof flags : 0;
  std::memcpy(p, &c.link, sizeof c.link);
  return p + (link ? sizeof c.link : 0);
}

static_assert(kSpacerByte == 0 && kLeadingSpacerByte == 1 &&
              static_cast<int>(CellWidth::Spacer) == 2 &&
              static_cast<int>(CellWidth::LeadingSpacer) == 3);
constexpr std::array<uint8_t, 33> kUtf8Length = [] {
  std::array<uint8_t, 33> lengths{};
  for (std::size_t bits = 0; bits < lengths.size(); ++bits)
    lengths[bits] = bits <= 7 ? 1 : bits <= 11 ? 2 : bits <= 16 ? 3 : 4;
  return lengths;
}();
constexpr uint32_t kUtf8Lead[5] = {0, 0, 0xC0, 0xE0, 0xF0};

// The six-bit groups of the four-byte form of c, first byte lowest.
inline uint32_t utf8_groups(uint32_t c) {
  return ((c >> 18) & 0x07) | ((c >> 12) & 0x3F) << 8 | ((c >> 6) & 0x3F) << 16 | (c & 0x3F) << 24;
}

#if defined(__x86_64__)
// The same in two instructions where the CPU can deposit bits (BMI2): the
// groups land last byte lowest, then the bytes are swapped.
[[gnu::target("bmi2")]] inline uint32_t utf8_groups_bmi2(uint32_t c) {
  return __builtin_bswap32(_pdep_u32(c, 0x073F3F3Fu));
}
#endif

// The text of one cell, whose first word is `ch` and whose word at offset
// 12 is `high` (its flags in bits 32-47): a wide character's right half and a
// leading spacer as their marker bytes, anything else as UTF-8. Text mixing
// scripts changes between one- and multi-byte characters too irregularly for
// a branch per length to be guessed: lengths of two to four are one
// computation. Writes four bytes whatever the length.
template <uint32_t (*Groups)(uint32_t)>
[[gnu::always_inline]] inline char* put_cell_text(char* p, uint32_t ch, uint64_t high) {
  const auto width = static_cast<uint32_t>(high >> (32 + cell_flag::kWidthShift)) & 3;
  const uint32_t c = width >= 2 ? width - 2 : ch;
  if (c < 0x80) {
    *p = static_cast<char>(c);
    return p + 1;
  }
  const unsigned len = kUtf8Length[static_cast<std::size_t>(std::bit_width(c))];
  // The four-byte form, first byte lowest, every byte marked as following;
  // the last `len` bytes are the character once its first byte is a lead.
  const uint32_t tail = (Groups(c) | 0x80808080u) >> (32 - 8 * len);
  const uint32_t lead = (kUtf8Lead[len] | (c >> (6 * (len - 1)))) & 0xFF;
  const uint32_t word = (tail & ~0xFFu) | lead;
  std::memcpy(p, &word, sizeof word);
  return p + len;
}

// The text of cells [0, n): four cells at a time while they are all narrow
// ASCII (one combined test, four bytes), else cell by cell.
template <uint32_t (*Groups)(uint32_t)>
[[gnu::always_inline]] inline char* put_texts_with(const Cell* cells, std::size_t n, char* text) {
  const auto* p = reinterpret_cast<const char*>(cells);
  const auto* const stop = reinterpret_cast<const char*>(cells + n);
  constexpr std::ptrdiff_t kQuad = 4 * sizeof(Cell);
  for (; stop - p >= kQuad; p += kQuad) {
    uint32_t chars = 0;
    uint32_t flags = 0;
    for (int k = 0; k < 4; ++k) {
      chars |= load32(p + k * sizeof(Cell));
      flags |= load32(p + k * sizeof(Cell) + offsetof(Cell, flags));
    }
    if (chars < 0x80 && (flags & cell_flag::kWidthMask) == 0) {
      for (int k = 0; k < 4; ++k) text[k] = p[k * sizeof(Cell)];
      text += 4;
      continue;
    }
    for (int k = 0; k < 4; ++k) {
      const char* q = p + k * sizeof(Cell);
      text = put_cell_text<Groups>(text, load32(q), load64(q + 12));
    }
  }
  for (; p != stop; p += sizeof(Cell))
    text = put_cell_text<Groups>(text, load32(p), load64(p + 12));
  return text;
}

#if defined(__x86_64__)
// Everything inlined, so the groups are found in place.
[[gnu::target("bmi2"), gnu::flatten]] char* put_texts_bmi2(const Cell* cells, std::size_t n,
                                                           char* text) {
  return put_texts_with<utf8_groups_bmi2>(cells, n, text);
}
#endif

char* put_texts(const Cell* cells, std::size_t n, char* text) {
#if defined(__x86_64__)
  if (kCpuHasBmi2) return put_texts_bmi2(cells, n, text);
#endif
  return put_texts_with<utf8_groups>(cells, n, text);
}

#if defined(__x86_64__)
// Eight cells are five 32-byte lanes. A cell passes a test when its bytes
// under the compare mask equal the first cell's under the key mask. For
// plain cells: the character only needs its bits above 0x7F clear, the
// zero-width marker is ignored and the width bits must be clear (they are
// cleared in the key). For cells of the same look: character, width and
// zero-width marker are all ignored.
struct OctetMasks {
  alignas(32) uint8_t compare[160];
  alignas(32) uint8_t key[160];
};
enum class OctetTest : uint8_t { Plain, SameLook };
constexpr OctetMasks octet_masks(OctetTest test) {
  OctetMasks m{};
  constexpr auto zero_width_high = static_cast<uint8_t>(cell_flag::kHasZeroWidth >> 8);
  constexpr auto width_high = static_cast<uint8_t>(cell_flag::kWidthMask >> 8);
  for (std::size_t i = 0; i < 160; ++i) {
    const std::size_t at = i % sizeof(Cell);
    const bool plain = test == OctetTest::Plain;
    m.key[i] = at < 4 ? 0 : at == 17 ? uint8_t(~(zero_width_high | width_high)) : 0xFF;
    if (plain)
      m.compare[i] = at == 0 ? 0x80 : at < 4 ? 0xFF : at == 17 ? uint8_t(~zero_width_high) : 0xFF;
    else
      m.compare[i] = m.key[i];
  }
  return m;
}
constexpr OctetMasks kPlainOctets = octet_masks(OctetTest::Plain);
constexpr OctetMasks kSameLookOctets = octet_masks(OctetTest::SameLook);
static_assert(offsetof(Cell, flags) == 16, "the masks above place the flags' high byte at 17");

// The first cell of a row, ready to be compared with eight cells at a time.
struct OctetKey {
  __m256i key[5];
  __m256i compare[5];
};

// Lane j of eight cells starts 32j bytes in, at offset 32j mod 20 of a cell.
constexpr int kLaneOffset[5] = {0, 12, 4, 16, 8};
// Lanes start at most this far into a row, and read 32 bytes from there.
constexpr std::size_t kKeyCells = (16 + 32 + sizeof(Cell) - 1) / sizeof(Cell);

// `cells` starts with kKeyCells cells of one look: read in place, masked,
// they are the first cell repeated, with no copy made (a wide load could not
// take a copy's small stores from the store buffer).
[[gnu::target("avx2")]] inline OctetKey octet_key(const char* cells, const OctetMasks& masks) {
  OctetKey out;
  for (int j = 0; j < 5; ++j) {
    out.compare[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(masks.compare + 32 * j));
    out.key[j] = _mm256_and_si256(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cells + kLaneOffset[j])),
        _mm256_load_si256(reinterpret_cast<const __m256i*>(masks.key + 32 * j)));
  }
  return out;
}

// Whether any of the eight cells at `p` fails the key's test.
[[gnu::target("avx2")]] inline bool octet_differs(const OctetKey& key, const char* p) {
  __m256i differ = _mm256_setzero_si256();
  for (int j = 0; j < 5; ++j) {
    const __m256i lane = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * j));
    differ = _mm256_or_si256(differ,
                             _mm256_xor_si256(_mm256_and_si256(lane, key.compare[j]), key.key[j]));
  }
  return !_mm256_testz_si256(differ, differ);
}

constexpr std::ptrdiff_t kOctet = 8 * sizeof(Cell);

// The plain cells of eight-cell blocks from `p`, where the CPU has 256-bit
// integer lanes: about half the work per cell of the word-at-a-time loop.
// The row's first kKeyCells cells are plain. Returns where it stopped: at the
// first block holding a cell that is not plain, or with fewer than eight
// cells left.
[[gnu::target("avx2")]] const char* put_plain_octets(const char* first, const char* p,
                                                     const char* stop, char*& text_end) {
  char* text = text_end;
  const OctetKey key = octet_key(first, kPlainOctets);
  for (; stop - p >= kOctet && !octet_differs(key, p); p += kOctet) {
    for (int k = 0; k < 8; ++k) text[k] = p[k * sizeof(Cell)];
    text += 8;
  }
  text_end = text;
  return p;
}

// Whether the eight-cell blocks from `p` all look like the first cell, whose
// first kKeyCells cells share its look; `p` is left at the cells after them.
[[gnu::target("avx2")]] bool same_look_octets(const char* first, const char*& p, const char* stop) {
  const OctetKey key = octet_key(first, kSameLookOctets);
  for (; stop - p >= kOctet; p += kOctet) {
    if (octet_differs(key, p)) return false;
  }
  return true;
}

#endif

// Plain text, one run of narrow ASCII, is the common row: its leading part is
// found and its text written several cells per test, against a key held in
// registers (two word loads per cell). The key's width bits are clear, so a
// cell whose high word equals it exactly (zero-width marker aside) is a narrow
// character. Returns how many leading cells were plain.
std::size_t put_plain_prefix(const Cell* cells, std::size_t n, char*& text_end) {
  // A local cursor: stores through a char pointer may alias a reference.
  char* text = text_end;
  const auto* first = reinterpret_cast<const char*>(cells);
  const uint64_t key_low = load64(first + 4);
  const uint64_t key_high = load64(first + 12) & kRunMask;
  const auto* p = first;
  const auto* const stop = reinterpret_cast<const char*>(cells + n);
  constexpr std::ptrdiff_t kQuad = 4 * sizeof(Cell);
  for (bool first_quad = true; stop - p >= kQuad; first_quad = false) {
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
#if defined(__x86_64__)
    // Wider lanes pay for setting up their key only once a row starts plain
    // (and their key is then read from its first cells).
    static_assert(kKeyCells <= 4);
    if (first_quad && kCpuHasAvx2) p = put_plain_octets(first, p, stop, text);
#endif
  }
  for (; p != stop; p += sizeof(Cell)) {
    char32_t ch;
    std::memcpy(&ch, p, sizeof ch);
    if (load64(p + 4) != key_low || (load64(p + 12) & kNoZeroWidthMask) != key_high || ch >= 0x80)
      break;
    *text++ = static_cast<char>(ch);
  }
  text_end = text;
  return static_cast<std::size_t>(reinterpret_cast<const Cell*>(p) - cells);
}

// Whether cells [from, n) have the attributes of the first cell (text of
// one look that is not all ASCII), four cells per test.
bool same_look(const Cell* cells, std::size_t from, std::size_t n) {
  const auto* first = reinterpret_cast<const char*>(cells);
  const uint64_t key_low = load64(first + 4);
  const uint64_t key_high = load64(first + 12) & kRunMask;
  const auto differs = [&](std::size_t i) {
    const char* q = first + i * sizeof(Cell);
    return (load64(q + 4) ^ key_low) | ((load64(q + 12) & kRunMask) ^ key_high);
  };
  std::size_t i = from;
#if defined(__x86_64__)
  // Setting up the wide key pays off on longer stretches only.
  if (kCpuHasAvx2 && n - from >= 16) {
    for (std::size_t k = 1; k < kKeyCells; ++k)
      if (differs(k) != 0) return false;
    const auto* p = first + from * sizeof(Cell);
    if (!same_look_octets(first, p, first + n * sizeof(Cell))) return false;
    i = static_cast<std::size_t>(p - first) / sizeof(Cell);
  }
#endif
  for (; i + 4 <= n; i += 4) {
    if ((differs(i) | differs(i + 1) | differs(i + 2) | differs(i + 3)) != 0) return false;
  }
  uint64_t differ = 0;
  for (; i < n; ++i) differ |= differs(i);
  return differ == 0;
}

// The attribute runs of cells [0, n). Coloured text changes attributes every
// few cells, too irregularly for a branch per run end to be guessed: where
// runs begin is worked out 64 cells at a time into a bit mask (each cell
// against the one before it), then the runs are written from its set bits.
char* put_runs(const Cell* cells, std::size_t n, char* runs) {
  if (n == 0) return runs;
  const auto* bytes = reinterpret_cast<const char*>(cells);
  std::size_t run_start = 0;
  for (std::size_t base = 0; base < n; base += 64) {
    const std::size_t end = std::min(n, base + 64);
    uint64_t starts = 0;
    for (std::size_t i = std::max<std::size_t>(base, 1); i < end; ++i) {
      const char* q = bytes + i * sizeof(Cell);
      const char* prev = q - sizeof(Cell);
      const uint64_t differ =
          (load64(q + 4) ^ load64(prev + 4)) | ((load64(q + 12) ^ load64(prev + 12)) & kRunMask);
      starts |= static_cast<uint64_t>(differ != 0) << (i - base);
    }
    while (starts != 0) {
      const std::size_t i = base + static_cast<std::size_t>(std::countr_zero(starts));
      starts &= starts - 1;
      runs = put_run(runs, i - run_start, cells[run_start]);
      run_start = i;
    }
  }
  return put_run(runs, n - run_start, cells[run_start]);
}

}  // namespace

void pack_row(const Row& row, std::string& out) {
  pack_row(row, row.used_length(), out);
}

void pack_row(const Row& row, std::size_t used, std::string& out) {
  // The runs go into one scratch buffer and the text (then the zero-width
  // lists) into another, both sized for the worst case; the result is copied
  // once. No per-byte capacity checks on the hot scrolling path. The slack
  // covers the header and put_run's four-byte writes past the last run.
  struct Scratch {
    std::string runs;
    std::string text;
  };
  thread_local Scratch scratch;
  const std::size_t n = used;
  if (scratch.runs.size() < 16 + n * kMaxRunBytes) scratch.runs.resize(16 + n * kMaxRunBytes);
  const auto& zero_width = row.zero_width_list();
  std::size_t text_room = n * 4;
  if (!zero_width.empty()) {
    // The count, then per list its column, its length and its characters.
    text_room += kMaxVarintBytes;
    for (const auto& z : zero_width) text_room += 2 * kMaxVarintBytes + 4 * z.chars.size();
  }
  if (scratch.text.size() < text_room) scratch.text.resize(text_room);
  char* const runs_base = scratch.runs.data();
  char* const text_base = scratch.text.data();
  char* runs = runs_base;
  const bool zw = !zero_width.empty();
  *runs++ = static_cast<char>((row.wrapped() ? kRowWrapped : 0) | (zw ? kRowZeroWidth : 0));
  runs = put_varint(runs, n);
  const Cell* cells = row.cells().data();
  char* text = text_base;
  const std::size_t plain = n > 0 ? put_plain_prefix(cells, n, text) : 0;
  if (plain == n) {
    if (n > 0) runs = put_run(runs, n, cells[0]);
  } else {
    text = put_texts(cells + plain, n - plain, text);
    runs = same_look(cells, plain, n) ? put_run(runs, n, cells[0]) : put_runs(cells, n, runs);
  }
  if (zw) {
    text = put_varint(text, zero_width.size());
    for (const auto& z : zero_width) {
      text = put_varint(text, z.column);
      text = put_varint(text, z.chars.size());
      for (char32_t c : z.chars) text = put_utf8(text, c);
    }
  }
  const auto run_bytes = static_cast<std::size_t>(runs - runs_base);
  const auto text_bytes = static_cast<std::size_t>(text - text_base);
  // Every byte is overwritten: growing the string need not clear it first.
  // The size is given back as computed: some library versions pass the new
  // capacity, not the size asked for.
  const std::size_t size = run_bytes + text_bytes;
  out.resize_and_overwrite(size, [&](char* bytes, std::size_t) {
    std::memcpy(bytes, runs_base, run_bytes);
    std::memcpy(bytes + run_bytes, text_base, text_bytes);
    return size;
  });
}

void unpack_row(std::string_view packed, std::size_t cols, Row& out) {
  ByteReader r{reinterpret_cast<const unsigned char*>(packed.data()),
               reinterpret_cast<const unsigned char*>(packed.data()) + packed.size()};
  const uint8_t row_flags = r.byte();
  const std::size_t n = r.varint();
  if (out.size() != cols) out.resize(cols, Cell{});
  out.reset(Cell{});
  out.set_wrapped(row_flags & kRowWrapped);
  Cell* cells = out.cells_for_write(0, std::min(n, cols));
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
  // A wide character whose right half a narrower grid cuts off leaves no
  // orphan: its cell comes back blank, without its zero-width characters.
  std::size_t cut_wide = cols;
  for (std::size_t k = 0; k < n; ++k) {
    const char32_t ch = r.utf8();
    if (k >= cols) {
      if (k == cols && k > 0 && ch == static_cast<char32_t>(kSpacerByte)) cut_wide = k - 1;
      continue;
    }
    if (ch == static_cast<char32_t>(kSpacerByte)) {
      cells[k].set_width(CellWidth::Spacer);
      if (k > 0) cells[k - 1].set_width(CellWidth::Wide);
    } else if (ch == static_cast<char32_t>(kLeadingSpacerByte)) {
      cells[k].set_width(CellWidth::LeadingSpacer);
    } else {
      cells[k].ch = ch;
    }
  }
  if (cut_wide < cols) cells[cut_wide] = Cell{};
  if (row_flags & kRowZeroWidth) {
    const std::size_t count = r.varint();
    for (std::size_t k = 0; k < count && r.p < r.end; ++k) {
      const std::size_t col = r.varint();
      const std::size_t len = r.varint();
      std::u32string chars;
      for (std::size_t m = 0; m < len && r.p < r.end; ++m) chars.push_back(r.utf8());
      if (col < cols && col != cut_wide) {
        cells[col].flags &= static_cast<uint16_t>(~cell_flag::kHasZeroWidth);
        out.set_zero_width(col, std::move(chars));
      }
    }
  }
}

}  // namespace marlinth::vt::engine
