// SGR: the pen's attributes and colours, with both the ';' and the ':'
// (sub-parameter) forms of extended colours and underline styles.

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

void set_flag(Cell& pen, uint16_t flag, bool on) {
  pen.flags =
      on ? static_cast<uint16_t>(pen.flags | flag) : static_cast<uint16_t>(pen.flags & ~flag);
}

}  // namespace

void select_graphic_rendition(State& s, const Sequence& seq) {
  using namespace cell_flag;
  Cell& pen = s.cursor.pen;
  const Params& p = seq.params;
  if (p.empty()) {
    const uint16_t link = pen.link;
    pen = Cell{};
    pen.link = link;
    return;
  }
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p.is_sub(i)) continue;  // sub-parameters of a code we do not know
    const uint32_t code = p.get(i);
    switch (code) {
      case 0: {
        const uint16_t link = pen.link;
        pen = Cell{};
        pen.link = link;
        break;
      }
      case 1:
        set_flag(pen, kBold, true);
        break;
      case 2:
        set_flag(pen, kDim, true);
        break;
      case 3:
        set_flag(pen, kItalic, true);
        break;
      case 4:
        if (p.is_sub(i + 1)) {
          set_underline_style(pen, p.get(i + 1));
          ++i;
        } else {
          set_underline_style(pen, 1);
        }
        break;
      case 7:
        set_flag(pen, kInverse, true);
        break;
      case 8:
        set_flag(pen, kHidden, true);
        break;
      case 9:
        set_flag(pen, kStrike, true);
        break;
      case 21:
        set_underline_style(pen, 2);
        break;
      case 22:
        set_flag(pen, kBold | kDim, false);
        break;
      case 23:
        set_flag(pen, kItalic, false);
        break;
      case 24:
        set_underline_style(pen, 0);
        break;
      case 27:
        set_flag(pen, kInverse, false);
        break;
      case 28:
        set_flag(pen, kHidden, false);
        break;
      case 29:
        set_flag(pen, kStrike, false);
        break;
      case 38:
      case 48:
      case 58: {
        std::size_t used = 0;
        const auto color = extended_color(p, i, used);
        i += used;
        if (!color) break;
        (code == 38 ? pen.fg : code == 48 ? pen.bg : pen.underline) = *color;
        break;
      }
      case 39:
        pen.fg = Color::default_foreground();
        break;
      case 49:
        pen.bg = Color::default_background();
        break;
      case 59:
        pen.underline = Color::none();
        break;
      default:
        if (code >= 30 && code <= 37) pen.fg = Color::named(static_cast<uint16_t>(code - 30));
        if (code >= 40 && code <= 47) pen.bg = Color::named(static_cast<uint16_t>(code - 40));
        if (code >= 90 && code <= 97) pen.fg = Color::named(static_cast<uint16_t>(code - 90 + 8));
        if (code >= 100 && code <= 107)
          pen.bg = Color::named(static_cast<uint16_t>(code - 100 + 8));
        break;
    }
  }
}

}  // namespace marlinth::vt::engine::detail
