#pragma once
// The image store: the images a program has shown, as shared RGBA pixels,
// and where they are placed. The session sends both to clients, which draw
// them; nothing here renders.
//
// Routes into it: kitty graphics stores images under the program's ids and
// places them itself (`add_image`, `add_placement`); sixel, OSC 1337 files
// and image files in the output become cell images (`add_cell_image`),
// drawn where placeholder cells in the grid refer to them.
//
// Units: pixels for image and drawn sizes, cells for columns and rows,
// absolute lines (per screen) for a normal placement's line.
//
// Invariants:
//   - keys are unique for the life of the store and never reused;
//   - `total_bytes` is the sum of the stored images' pixel bytes and, after
//     any add, at most kImageStoreLimit unless a single image exceeds what
//     eviction could free;
//   - at most kMaxStoredImages images and kMaxPlacements placements: past
//     them the oldest go;
//   - `generation` grows with every change of images or placements, so a
//     session compares it to tell whether clients need a new list;
//   - every key that leaves the store is appended to the removed keys until
//     the session takes them.
//
// Pixels are shared by reference count: the session's sender threads may
// hold a buffer while the store drops the image; it lives until the last
// holder lets go. The store itself is used on one thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace marlinth::vt::images {

// All stored pixels together, and any one image: 320 MiB of RGBA.
inline constexpr uint64_t kImageStoreLimit = 0x14000000;
// A thousand tiny images cost nothing in bytes but each is a record the
// session sends and a client keeps: the count is bounded on its own.
inline constexpr std::size_t kMaxStoredImages = 10000;
// Every placement goes to each client in one list; this bounds that list.
inline constexpr std::size_t kMaxPlacements = 10000;
// Where the terminal knows no cell size, a cell counts as this many pixels.
inline constexpr uint16_t kDefaultCellWidth = 10;
inline constexpr uint16_t kDefaultCellHeight = 20;

using SharedPixels = std::shared_ptr<const std::vector<uint8_t>>;

struct StoredImage {
  SharedPixels pixels;  // width × height × 4 bytes
  uint64_t key = 0;
  uint32_t id = 0;      // 0: none
  uint32_t number = 0;  // the kitty image number; 0: none
  uint32_t width = 0;
  uint32_t height = 0;
};

// The part of an image shown, in pixels.
struct SourceRect {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const SourceRect&, const SourceRect&) = default;
};

// Drawn at a grid position.
struct NormalPlacement {
  uint64_t line = 0;  // absolute line of the top-left cell
  uint16_t column = 0;
  bool alternate = false;  // placed while the alternate screen was shown
  uint16_t x_offset = 0;   // pixels inside the top-left cell
  uint16_t y_offset = 0;
  uint32_t cell_size = 0;  // cell width in the low 16 bits, height in the high
  uint32_t width = 0;      // drawn size in pixels
  uint32_t height = 0;
  friend bool operator==(const NormalPlacement&, const NormalPlacement&) = default;
};

// Shown only where placeholder cells (U+10EEEE) refer to it.
struct VirtualPlacement {
  uint16_t columns = 0;
  uint16_t rows = 0;
  friend bool operator==(const VirtualPlacement&, const VirtualPlacement&) = default;
};

struct ImagePlacement {
  std::variant<NormalPlacement, VirtualPlacement> kind;
  uint64_t image_key = 0;
  SourceRect source;
  uint32_t image_id = 0;
  uint32_t placement_id = 0;  // 0: none; always 0 when image_id is 0
  int32_t z = 0;
  // The cells covered; the store's own, not sent to clients.
  uint16_t cell_columns = 0;
  uint16_t cell_rows = 0;
  friend bool operator==(const ImagePlacement&, const ImagePlacement&) = default;
};

// A cell size in pixels; a side of 0 means unknown.
struct CellSize {
  uint16_t width = 0;
  uint16_t height = 0;
};
// The cell size with the defaults where a side is unknown.
CellSize known_cell_size(CellSize cell);

class ImageStore {
 public:
  // Stores a kitty image (after making room) and returns its key. The
  // caller has checked that it fits kImageStoreLimit on its own.
  uint64_t add_image(SharedPixels pixels, uint32_t width, uint32_t height, uint32_t id,
                     uint32_t number);

  // Stores `source` (source_width × source_height RGBA) as a cell image of
  // exactly `columns` × `rows` cells, cut or padded with transparency, with
  // a virtual placement over those cells; returns the new cell image id.
  // Nothing is stored, and nothing is returned, when the image would pass
  // kImageStoreLimit on its own (its size is worked out before allocating).
  std::optional<uint32_t> add_cell_image(std::span<const uint8_t> source, uint32_t source_width,
                                         uint32_t source_height, CellSize cell, uint16_t columns,
                                         uint16_t rows);

  // Appends a placement; past kMaxPlacements the oldest goes.
  void add_placement(ImagePlacement placement);

  // Makes room for `needed` more bytes and one more image: drops the oldest
  // image no placement shows, or the oldest of all when every one is shown,
  // with its placements, until both limits hold or the store is empty.
  void evict(uint64_t needed);

  // Drops the images with these keys and the placements that show them.
  void remove_images(std::span<const uint64_t> keys);
  // Drops the placements that show images with these keys.
  void remove_placements(std::span<const uint64_t> keys);
  // Drops the placements `drop` picks, the rest keeping their order; returns
  // the image keys of those that went.
  std::vector<uint64_t> remove_placements_if(
      const std::function<bool(const ImagePlacement&)>& drop);
  // Drops the normal placements of one screen (alternate or primary); true
  // when any went.
  bool remove_screen_placements(bool alternate);
  // Drops the normal placements of the screen shown now whose last row lies
  // before `oldest_line`, the oldest line the scrollback keeps.
  void scroll_placements(bool alternate, uint64_t oldest_line);

  // The placements for clients: sorted by z, then image key, ties in the
  // order they were made.
  std::vector<ImagePlacement> sorted_placements() const;
  const StoredImage* find(uint64_t key) const;
  // The keys that left since the last call, in the order they left.
  std::vector<uint64_t> take_removed_keys();

  const std::vector<StoredImage>& images() const { return images_; }
  const std::vector<ImagePlacement>& placements() const { return placements_; }
  uint64_t total_bytes() const { return total_bytes_; }
  uint64_t generation() const { return generation_; }

 private:
  uint64_t store(SharedPixels pixels, uint32_t width, uint32_t height, uint32_t id,
                 uint32_t number);
  uint32_t next_cell_id();
  bool id_taken(uint32_t id) const;
  void drop_image(std::size_t index);

  std::vector<StoredImage> images_;  // oldest first
  std::vector<ImagePlacement> placements_;
  std::vector<uint64_t> removed_keys_;
  uint64_t total_bytes_ = 0;
  uint64_t generation_ = 0;
  uint64_t next_key_ = 0;
  uint32_t cell_ids_ = 0;  // 24-bit counter
};

}  // namespace marlinth::vt::images
