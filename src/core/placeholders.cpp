// Unicode image placeholders: each placeholder cell names its image by its
// foreground colour, its placement by its underline colour, and its place in
// the image by diacritics; a cell without diacritics continues the previous
// placeholder cell of the same image.
#include <algorithm>

#include "base/unicode.hpp"
#include "core/screen.hpp"

namespace marlinth::core {
namespace {

// The diacritic's number, or nothing when it is not one of the table.
std::optional<uint32_t> diacritic_number(char32_t cp) {
  const auto table = base::placeholder_diacritics();
  const auto it = std::lower_bound(table.begin(), table.end(), cp);
  if (it == table.end() || *it != cp) return std::nullopt;
  return static_cast<uint32_t>(it - table.begin());
}

uint32_t color_id(const std::optional<CellColor>& color) {
  if (!color) return 0;
  switch (color->kind) {
    case ColorKind::Indexed:
      return color->p0;
    case ColorKind::Rgb:
      return (uint32_t{color->p0} << 16) | (uint32_t{color->p1} << 8) | color->p2;
    default:
      return 0;
  }
}

struct Previous {
  CellColor fg;
  std::optional<CellColor> underline;
  uint32_t row = 0;
  uint32_t col = 0;
  uint32_t high = 0;
};

}  // namespace

std::vector<PlaceholderRef> placeholder_refs(const Row& row) {
  std::vector<PlaceholderRef> refs;
  // A plain record and a flag rather than an optional: the state is cleared
  // often, and the flag says all that clearing means.
  Previous previous;
  bool has_previous = false;
  for (size_t c = 0; c < row.cells.size(); ++c) {
    const Cell& cell = row.cells[c];
    if (cell.ch != kPlaceholderChar) {
      has_previous = false;
      continue;
    }
    uint32_t numbers[3] = {};
    size_t count = 0;
    if (cell.extra) {
      for (char32_t cp : cell.extra->zero_width) {
        if (count == 3) break;
        if (auto n = diacritic_number(cp)) numbers[count++] = *n;
      }
    }
    const bool same =
        has_previous && previous.fg == cell.fg && previous.underline == cell.underline_color;
    uint32_t image_row = 0, image_col = 0, high = 0;
    switch (count) {
      case 0:
        if (same) {
          image_row = previous.row;
          image_col = previous.col + 1;
          high = previous.high;
        }
        break;
      case 1:
        image_row = numbers[0];
        if (same && image_row == previous.row) {
          image_col = previous.col + 1;
          high = previous.high;
        }
        break;
      case 2:
        image_row = numbers[0];
        image_col = numbers[1];
        if (same && image_row == previous.row && image_col == previous.col + 1) {
          high = previous.high;
        }
        break;
      default:
        image_row = numbers[0];
        image_col = numbers[1];
        high = numbers[2] < 256 ? numbers[2] : 0;
        break;
    }
    const uint32_t image_id = color_id(cell.fg) | (high << 24);
    if (image_id != 0) {
      refs.push_back({
          .column = c,
          .image_id = image_id,
          .placement_id = color_id(cell.underline_color),
          .image_row = static_cast<uint16_t>(image_row),
          .image_col = static_cast<uint16_t>(image_col),
      });
    }
    previous = Previous{cell.fg, cell.underline_color, image_row, image_col, high};
    has_previous = true;
  }
  return refs;
}

}  // namespace marlinth::core
