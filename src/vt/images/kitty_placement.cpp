// Kitty graphics placements: where a put or transmit-and-display draws an
// image and how the cursor moves after it, and the delete targets.

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_set>

#include "vt/images/kitty_graphics.hpp"

namespace marlinth::vt::images {

namespace {

// The largest uint16_t. Cell counts and pixel offsets are cut to it before they are narrowed, and
// covers_column ends its range there.
constexpr uint64_t kMaxCoveredCells = 65535;

// b must not be 0. 25 pixels over cells 10 wide give (25 + 9) / 10 = 3 cells, the last one partly
// filled.
uint64_t divide_rounding_up(uint64_t a, uint64_t b) {
  return (a + b - 1) / b;
}
// a / b to the nearest whole number, halves up.
uint64_t divide_rounded(uint64_t a, uint64_t b) {
  // Comparing the remainder with b minus itself avoids doubling it, which could overflow. For 7 /
  // 2 the remainder 1 is not less than 2 - 1, so 3 becomes 4.
  return a / b + (a % b >= b - a % b ? 1 : 0);
}
// At least one cell, even for a size that rounded to 0, so the caller can take 1 from the row
// count without wrapping.
uint16_t cell_count(uint64_t n) {
  return static_cast<uint16_t>(std::clamp<uint64_t>(n, 1, kMaxCoveredCells));
}
// Unlike a cell count this may be 0: the image then starts at the cell's edge.
uint16_t pixel_offset(uint64_t n) {
  return static_cast<uint16_t>(std::min<uint64_t>(n, kMaxCoveredCells));
}
// Keeping the aspect ratio of a very thin source can give a side beyond 32 bits; it is cut to the
// maximum instead of wrapping.
uint32_t drawn_size(uint64_t n) {
  return static_cast<uint32_t>(std::min<uint64_t>(n, std::numeric_limits<uint32_t>::max()));
}

// The shown part: from (x, y), to the edges or as wide and high as asked.
SourceRect shown_source(const GraphicsCommand& command, const StoredImage& image) {
  SourceRect source;
  // A start past the image is pulled back to its edge. That leaves a width or height of 0, which
  // place_graphics_image refuses.
  source.x = std::min(command.source_x, image.width);
  source.y = std::min(command.source_y, image.height);
  source.width = image.width - source.x;
  source.height = image.height - source.y;
  // 0 asks for all that is left. With an image 100 wide, x = 30 and a width of 90 asked for, 70
  // remain and 70 are shown.
  if (command.source_width != 0) source.width = std::min(source.width, command.source_width);
  if (command.source_height != 0) source.height = std::min(source.height, command.source_height);
  return source;
}

// A placement at the cursor: its drawn size follows the cells asked for,
// keeping the source's aspect ratio, or else the source's own size.
NormalPlacement normal_placement(const GraphicsCommand& command, const SourceRect& source,
                                 CellSize cell, const GraphicsContext& context,
                                 ImagePlacement& placement) {
  // The offset stays inside the first cell. Cell sides must be at least 1 here, or the subtraction
  // wraps.
  const uint64_t x = std::min<uint64_t>(command.x_offset, cell.width - 1u);
  const uint64_t y = std::min<uint64_t>(command.y_offset, cell.height - 1u);
  const uint64_t w = source.width;
  const uint64_t h = source.height;
  uint64_t width = w;
  uint64_t height = h;
  uint64_t x_offset = x;
  uint64_t y_offset = y;
  // With no size asked for, the image keeps its own pixels and the offset adds to the cells it
  // touches: x = 5 and w = 20 over cells 10 wide cover 3 columns.
  uint64_t columns = divide_rounding_up(x + w, cell.width);
  uint64_t rows = divide_rounding_up(y + h, cell.height);
  if (command.columns != 0 && command.rows != 0) {
    // Fitted into the box and centred in it.
    const uint64_t box_width = uint64_t{command.columns} * cell.width;
    const uint64_t box_height = uint64_t{command.rows} * cell.height;
    // Compares box_width / w with box_height / h by cross-multiplying, so no fraction is lost.
    // Four by two cells of 10x20 make a 40x40 box; a 100x50 source gives 2000 <= 4000, so the
    // width limits it and it is drawn 40x20.
    if (box_width * h <= box_height * w) {
      width = box_width;
      height = divide_rounded(box_width * h, w);
    } else {
      height = box_height;
      width = divide_rounded(box_height * w, h);
    }
    // The spare room is split evenly and added to the offset asked for. The 40x20 image in a 40x40
    // box moves down by (40 - 20) / 2 = 10 pixels.
    x_offset = x + (box_width > width ? (box_width - width) / 2 : 0);
    y_offset = y + (box_height > height ? (box_height - height) / 2 : 0);
    columns = command.columns;
    rows = command.rows;
  } else if (command.columns != 0) {
    // One side given: the other follows the source's ratio, and its cell count includes the
    // offset. Four columns of 10 pixels draw a 100x50 source 40x20; with y = 5 and cells 20 high
    // that covers 2 rows.
    width = uint64_t{command.columns} * cell.width;
    height = divide_rounded(width * h, w);
    columns = command.columns;
    rows = divide_rounding_up(y + height, cell.height);
  } else if (command.rows != 0) {
    height = uint64_t{command.rows} * cell.height;
    width = divide_rounded(height * w, h);
    rows = command.rows;
    columns = divide_rounding_up(x + width, cell.width);
  }
  // Written through the reference, because the caller reads the cell counts for the cursor move
  // and they belong to the placement, not to its kind.
  placement.cell_columns = cell_count(columns);
  placement.cell_rows = cell_count(rows);
  NormalPlacement normal;
  normal.line = context.cursor_line;
  normal.column = context.cursor_column;
  normal.alternate = context.alternate;
  normal.x_offset = pixel_offset(x_offset);
  normal.y_offset = pixel_offset(y_offset);
  // Width in the low 16 bits, height above them: a 10x20 cell is stored as 10 + 20 * 65536 =
  // 1310730.
  normal.cell_size = cell.width | (uint32_t{cell.height} << 16);
  normal.width = drawn_size(width);
  normal.height = drawn_size(height);
  return normal;
}

// What a delete works on.
struct DeleteScope {
  // Both references point at the arguments of delete_graphics, so a scope must not outlive that
  // call.
  const GraphicsCommand& command;
  const GraphicsContext& context;
  std::vector<uint64_t> images;  // keys of the images an id, number or range names
};

// An empty list matches nothing, so i or n without an id or number removes no placement.
bool names_image(const DeleteScope& scope, const ImagePlacement& p) {
  return std::ranges::find(scope.images, p.image_key) != scope.images.end();
}
// i and n: the image's placements, or only the one with the placement id.
bool of_named_image(const DeleteScope& scope, const ImagePlacement& p) {
  return names_image(scope, p) &&
         (scope.command.placement_id == 0 || p.placement_id == scope.command.placement_id);
}

// Null for a virtual placement, which has no line or column, and for one on the other screen.
// Pickers that start here therefore leave both kinds alone.
const NormalPlacement* on_current_screen(const DeleteScope& scope, const ImagePlacement& p) {
  const auto* normal = std::get_if<NormalPlacement>(&p.kind);
  return normal && normal->alternate == scope.context.alternate ? normal : nullptr;
}
bool covers_line(const NormalPlacement& n, const ImagePlacement& p, uint64_t line) {
  return line >= n.line && line < n.line + p.cell_rows;
}
bool covers_column(const NormalPlacement& n, const ImagePlacement& p, uint64_t column) {
  return column >= n.column &&
         column < std::min<uint64_t>(n.column + p.cell_columns, kMaxCoveredCells);
}
bool on_visible_rows(const DeleteScope& scope, const NormalPlacement& n, const ImagePlacement& p) {
  return n.line < scope.context.top_line + scope.context.screen_rows &&
         n.line + p.cell_rows > scope.context.top_line;
}
// Cells x and y of a delete count from 1 at the screen's top-left; 0 is 1.
uint64_t cell_column(const DeleteScope& scope) {
  return std::max<uint64_t>(scope.command.source_x, 1) - 1;
}
uint64_t cell_line(const DeleteScope& scope) {
  return scope.context.top_line + std::max<uint64_t>(scope.command.source_y, 1) - 1;
}
bool covers_cell(const DeleteScope& scope, const ImagePlacement& p) {
  const auto* n = on_current_screen(scope, p);
  return n && covers_line(*n, p, cell_line(scope)) && covers_column(*n, p, cell_column(scope));
}

using DeletePicker = bool (*)(const DeleteScope&, const ImagePlacement&);

struct DeleteTarget {
  char letter;  // lower case; upper case also frees the images
  DeletePicker picks;
};

// delete_graphics looks rows up by lower-case letter. The pickers for i, n, r and z do not ask
// which screen a placement is on, so they reach both; i, n and r also take virtual placements.
constexpr auto kDeleteTargets = std::to_array<DeleteTarget>({
    {'a',
     [](const DeleteScope& s, const ImagePlacement& p) {
       // Placements wholly in the scrollback stay.
       const auto* n = on_current_screen(s, p);
       return n && on_visible_rows(s, *n, p);
     }},
    {'i', of_named_image},
    {'n', of_named_image},
    {'c',
     [](const DeleteScope& s, const ImagePlacement& p) {
       const auto* n = on_current_screen(s, p);
       return n && covers_line(*n, p, s.context.cursor_line) &&
              covers_column(*n, p, s.context.cursor_column);
     }},
    {'p', covers_cell},
    {'q', [](const DeleteScope& s,
             const ImagePlacement& p) { return covers_cell(s, p) && p.z == s.command.z; }},
    {'r', names_image},
    {'x',
     [](const DeleteScope& s, const ImagePlacement& p) {
       // A column alone would also match placements scrolled out of view, hence the test for
       // visible rows.
       const auto* n = on_current_screen(s, p);
       return n && covers_column(*n, p, cell_column(s)) && on_visible_rows(s, *n, p);
     }},
    {'y',
     [](const DeleteScope& s, const ImagePlacement& p) {
       const auto* n = on_current_screen(s, p);
       return n && covers_line(*n, p, cell_line(s));
     }},
    {'z',
     [](const DeleteScope& s, const ImagePlacement& p) {
       // The kind is checked directly instead of through on_current_screen, so the z-index matches
       // on either screen but not for virtual placements.
       return std::holds_alternative<NormalPlacement>(p.kind) && p.z == s.command.z;
     }},
});

// The images i, n and r name: by id, the newest by number, by id range.
std::vector<uint64_t> named_images(const ImageStore& store, const GraphicsCommand& command,
                                   char target) {
  std::vector<uint64_t> keys;
  const auto& images = store.images();
  if (target == 'i' && command.image_id != 0) {
    for (const auto& image : images)
      if (image.id == command.image_id) keys.push_back(image.key);
  } else if (target == 'n' && command.image_number != 0) {
    // Searching backwards meets the image stored last first, since several may share a number.
    const auto it = std::ranges::find(images.rbegin(), images.rend(), command.image_number,
                                      &StoredImage::number);
    if (it != images.rend()) keys.push_back(it->key);
  } else if (target == 'r') {
    // Both ends are included, and a first id above the last names nothing. Id 0 means the image
    // has no id, so a range starting at 0 must skip it.
    for (const auto& image : images) {
      if (image.id != 0 && image.id >= command.source_x && image.id <= command.source_y)
        keys.push_back(image.key);
    }
  }
  return keys;
}

}  // namespace

// Every refusal comes before the store is changed, so a failed command leaves existing placements
// as they were.
std::expected<std::optional<CursorMove>, GraphicsError> place_graphics_image(
    ImageStore& store, const GraphicsCommand& command, uint64_t image_key,
    const GraphicsContext& context) {
  if (command.parent_id != 0)
    return std::unexpected(GraphicsError{GraphicsErrorKind::Unsupported, "relative placements"});
  const StoredImage* image = store.find(image_key);
  if (!image) return std::unexpected(GraphicsError{GraphicsErrorKind::NotFound, {}});
  const SourceRect source = shown_source(command, *image);
  // Besides having nothing to draw, an empty source would make normal_placement divide by zero
  // when it keeps the ratio.
  if (source.width == 0 || source.height == 0)
    return std::unexpected(
        GraphicsError{GraphicsErrorKind::Invalid, "nothing of the image is shown"});
  const CellSize cell = known_cell_size(context.cell);
  ImagePlacement placement;
  placement.image_key = image_key;
  placement.source = source;
  placement.image_id = image->id;
  // An image without an id cannot be named together with a placement id, so its placements never
  // replace each other.
  placement.placement_id = image->id != 0 ? command.placement_id : 0;
  placement.z = command.z;
  std::optional<CursorMove> move;
  if (command.virtual_placement) {
    // Pixel offsets play no part in a virtual placement; missing sides come from the source size
    // alone.
    placement.cell_columns = cell_count(
        command.columns != 0 ? command.columns : divide_rounding_up(source.width, cell.width));
    placement.cell_rows = cell_count(
        command.rows != 0 ? command.rows : divide_rounding_up(source.height, cell.height));
    placement.kind = VirtualPlacement{placement.cell_columns, placement.cell_rows};
  } else {
    placement.kind = normal_placement(command, source, cell, context, placement);
    // Needs the cell counts normal_placement has just filled in. An image of 4 columns and 3 rows
    // moves the cursor down 2 and right 4, just past its bottom right cell.
    if (!command.keep_cursor)
      move = CursorMove{static_cast<uint16_t>(placement.cell_rows - 1), placement.cell_columns};
  }
  if (placement.placement_id != 0) {
    // One placement per image and placement id: a new one replaces the old.
    store.remove_placements_if([&](const ImagePlacement& p) {
      // Compares the program's id and not the key, and runs before the new placement is added,
      // which would otherwise match and be removed too.
      return p.image_id == placement.image_id && p.placement_id == placement.placement_id;
    });
  }
  store.add_placement(std::move(placement));
  return move;
}

void delete_graphics(ImageStore& store, const GraphicsCommand& command,
                     const GraphicsContext& context) {
  const char target = command.delete_target;
  const bool frees = target >= 'A' && target <= 'Z';
  // 'I' becomes 'i', so both cases share a table row and differ only in whether images are freed.
  const char letter = frees ? static_cast<char>(target - 'A' + 'a') : target;
  const auto row = std::ranges::find(kDeleteTargets, letter, &DeleteTarget::letter);
  if (row == kDeleteTargets.end()) return;
  // Names are resolved once, before any removal, and the list is used again below for freeing.
  DeleteScope scope{command, context, named_images(store, command, letter)};
  auto freed =
      store.remove_placements_if([&](const ImagePlacement& p) { return row->picks(scope, p); });
  if (!frees) return;
  // Named images that had no placement are candidates too; the removal alone would not report
  // them.
  freed.insert(freed.end(), scope.images.begin(), scope.images.end());
  std::unordered_set<uint64_t> shown;
  // Collected after the removal, so an image stays only if some remaining placement, on either
  // screen or virtual, still uses it.
  for (const auto& p : store.placements()) shown.insert(p.image_key);
  std::erase_if(freed, [&](uint64_t key) { return shown.contains(key); });
  // An image that lost several placements is listed several times, and unique drops only
  // neighbours: 7, 3, 7 is sorted to 3, 7, 7 and then cut to 3, 7.
  std::ranges::sort(freed);
  freed.erase(std::unique(freed.begin(), freed.end()), freed.end());
  if (!freed.empty()) store.remove_images(freed);
}

}  // namespace marlinth::vt::images
