// SGR: the pen's attributes and colours, with both the ';' and the ':'
// (sub-parameter) forms of extended colours and underline styles.

#include <array>
#include <bit>
#include <optional>

#include "vt/engine/ops.hpp"

namespace marlinth::vt::engine::detail {
namespace {

uint8_t byte_of(uint32_t v) {
  return static_cast<uint8_t>(v > 255 ? 255 : v);
}

// An extended colour (38/48/58) starting at parameter i; `used` is set to the
// number of parameters after i that belong to it.
std::optional<Color> extended_color(const Params& p, std::size_t i, std::size_t& used) {
  used = 0;
  if (p.is_sub(i + 1)) {
    std::size_t n = 0;
    while (p.is_sub(i + 1 + n)) ++n;
    used = n;
    const uint32_t kind = p.get(i + 1);
    if (kind == 5 && n >= 2) return Color::indexed(byte_of(p.get(i + 2)));
    // 38:2:r:g:b or 38:2:colourspace:r:g:b.
    if (kind == 2 && n >= 4) {
      const std::size_t r = n >= 5 ? i + 3 : i + 2;
      return Color::rgb(Rgb{byte_of(p.get(r)), byte_of(p.get(r + 1)), byte_of(p.get(r + 2))});
    }
    return std::nullopt;
  }
  const uint32_t kind = p.get(i + 1);
  if (kind == 5) {
    used = 2;
    if (!p.present(i + 2) && i + 2 >= p.size()) return std::nullopt;
    return Color::indexed(byte_of(p.get(i + 2)));
  }
  if (kind == 2) {
    used = 4;
    if (i + 4 >= p.size()) return std::nullopt;
    return Color::rgb(Rgb{byte_of(p.get(i + 2)), byte_of(p.get(i + 3)), byte_of(p.get(i + 4))});
  }
  used = p.size() > i + 1 ? 1 : 0;
  return std::nullopt;
}

void set_underline_style(Cell& pen, uint32_t style) {
  using namespace cell_flag;
  pen.flags &= static_cast<uint16_t>(~kAnyUnderline);
  static constexpr uint16_t kStyles[] = {
      0, kUnderline, kDoubleUnderline, kCurlyUnderline, kDottedUnderline, kDashedUnderline};
  if (style < 6) pen.flags |= kStyles[style];
}

// What a code that takes no parameters of its own does to the pen, as masks:
// each field becomes (field & keep) | set. Redraws mix these codes in no
// order a predictor learns, so applying one costs no branch on which it is.
struct Effect {
  uint32_t keep_fg = ~0u;
  uint32_t fg = 0;
  uint32_t keep_bg = ~0u;
  uint32_t bg = 0;
  uint32_t keep_underline = ~0u;
  uint32_t underline = 0;
  uint16_t keep_flags = 0xFFFF;
  uint16_t flags = 0;
  // Reads parameters after it (extended colours, underline styles): taken
  // by the general path instead.
  bool reads_more = false;
};

constexpr uint32_t bits(Color c) {
  return std::bit_cast<uint32_t>(c);
}

constexpr Effect set_fg(Color c) {
  Effect e;
  e.keep_fg = 0;
  e.fg = bits(c);
  return e;
}
constexpr Effect set_bg(Color c) {
  Effect e;
  e.keep_bg = 0;
  e.bg = bits(c);
  return e;
}
constexpr Effect flags_on(uint16_t flag) {
  Effect e;
  e.flags = flag;
  return e;
}
constexpr Effect flags_off(uint16_t flag) {
  Effect e;
  e.keep_flags = static_cast<uint16_t>(~flag);
  return e;
}
constexpr Effect underline_style(uint16_t flag) {
  Effect e;
  e.keep_flags = static_cast<uint16_t>(~cell_flag::kAnyUnderline);
  e.flags = flag;
  return e;
}

// Indexed by code; codes past the end change nothing.
constexpr auto kEffects = [] {
  using namespace cell_flag;
  std::array<Effect, 108> t{};
  const Cell blank{};
  Effect& reset = t[0];
  reset = set_fg(blank.fg);
  reset.keep_bg = 0;
  reset.bg = bits(blank.bg);
  reset.keep_underline = 0;
  reset.underline = bits(blank.underline);
  reset.keep_flags = 0;
  reset.flags = blank.flags;
  t[1] = flags_on(kBold);
  t[2] = flags_on(kDim);
  t[3] = flags_on(kItalic);
  t[4].reads_more = true;
  t[7] = flags_on(kInverse);
  t[8] = flags_on(kHidden);
  t[9] = flags_on(kStrike);
  t[21] = underline_style(kDoubleUnderline);
  t[22] = flags_off(kBold | kDim);
  t[23] = flags_off(kItalic);
  t[24] = underline_style(0);
  t[27] = flags_off(kInverse);
  t[28] = flags_off(kHidden);
  t[29] = flags_off(kStrike);
  for (uint16_t n = 0; n < 8; ++n) {
    t[30 + n] = set_fg(Color::named(n));
    t[40 + n] = set_bg(Color::named(n));
    t[90 + n] = set_fg(Color::named(static_cast<uint16_t>(n + 8)));
    t[100 + n] = set_bg(Color::named(static_cast<uint16_t>(n + 8)));
  }
  t[38].reads_more = t[48].reads_more = t[58].reads_more = true;
  t[39] = set_fg(Color::default_foreground());
  t[49] = set_bg(Color::default_background());
  t[59].keep_underline = 0;
  t[59].underline = bits(Color::none());
  return t;
}();

void apply(Cell& pen, const Effect& e) {
  pen.fg = std::bit_cast<Color>((bits(pen.fg) & e.keep_fg) | e.fg);
  pen.bg = std::bit_cast<Color>((bits(pen.bg) & e.keep_bg) | e.bg);
  pen.underline = std::bit_cast<Color>((bits(pen.underline) & e.keep_underline) | e.underline);
  pen.flags = static_cast<uint16_t>((pen.flags & e.keep_flags) | e.flags);
}

// The colour 38, 48 or 58 sets.
Color& colour_of(Cell& pen, uint32_t code) {
  Color* const colours[] = {&pen.fg, &pen.bg, &pen.underline};
  return *colours[(code - 38) / 10];
}

// A code that reads parameters after it, at i; returns the index of its last.
std::size_t apply_reading(Cell& pen, const Params& p, std::size_t i, uint32_t code) {
  if (code == 4) {
    if (!p.is_sub(i + 1)) {
      set_underline_style(pen, 1);
      return i;
    }
    set_underline_style(pen, p.get(i + 1));
    return i + 1;
  }
  std::size_t used = 0;
  const auto color = extended_color(p, i, used);
  if (color) colour_of(pen, code) = *color;
  return i + used;
}

}  // namespace

void select_graphic_rendition(State& s, const Sequence& seq) {
  Cell& pen = s.cursor.pen;
  const Params& p = seq.params;
  if (p.empty()) {
    apply(pen, kEffects[0]);
    return;
  }
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p.is_sub(i)) continue;  // sub-parameters of a code we do not know
    const uint32_t code = p.get(i);
    if (code >= kEffects.size()) continue;
    const Effect& e = kEffects[code];
    if (e.reads_more) {
      i = apply_reading(pen, p, i, code);
      continue;
    }
    apply(pen, e);
  }
}

}  // namespace marlinth::vt::engine::detail
