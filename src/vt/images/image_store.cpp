/*
 * Keeps images and placements in two vectors in order of arrival, tied together by image key
 * rather than by pointer, so erasing from one leaves nothing dangling in the other. Both ways of
 * adding an image go through store, which evicts before it appends; add_cell_image then adds the
 * placement that shows the new image. Code that takes an image out must also lower total_bytes_,
 * record the key in removed_keys_ and drop the image's placements.
 */
#include "vt/images/image_store.hpp"

#include <algorithm>
#include <tuple>
#include <unordered_set>
#include <utility>

namespace marlinth::vt::images {

namespace {

// Cell image ids are 0xFF000000 | n with n a 24-bit counter that skips 0.
constexpr uint32_t kCellIdBase = 0xFF000000;
constexpr uint32_t kCellIdMask = 0x00FFFFFF;

bool shows_any(const ImagePlacement& p, std::span<const uint64_t> keys) {
  return std::ranges::find(keys, p.image_key) != keys.end();
}

}  // namespace

CellSize known_cell_size(CellSize cell) {
  // One unknown side replaces both: 8×0 becomes 10×20, not 8×20.
  if (cell.width == 0 || cell.height == 0) return {kDefaultCellWidth, kDefaultCellHeight};
  return cell;
}

uint64_t ImageStore::add_image(SharedPixels pixels, uint32_t width, uint32_t height, uint32_t id,
                               uint32_t number) {
  const uint64_t key = store(std::move(pixels), width, height, id, number);
  ++generation_;
  return key;
}

// Leaves generation_ alone for the new image: add_image raises it itself, and add_cell_image gets
// it raised through add_placement.
uint64_t ImageStore::store(SharedPixels pixels, uint32_t width, uint32_t height, uint32_t id,
                           uint32_t number) {
  const uint64_t bytes = pixels ? pixels->size() : 0;
  // Evicting before the append means the new image, which no placement shows yet, can't be picked
  // as the victim.
  evict(bytes);
  total_bytes_ += bytes;
  const uint64_t key = next_key_++;
  images_.push_back({std::move(pixels), key, id, number, width, height});
  return key;
}

std::optional<uint32_t> ImageStore::add_cell_image(std::span<const uint8_t> source,
                                                   uint32_t source_width, uint32_t source_height,
                                                   CellSize cell, uint16_t columns, uint16_t rows) {
  // A client may report cells of 65535 pixels: the size is worked out in 64
  // bits and checked before anything is allocated.
  const uint64_t width = uint64_t{columns} * cell.width;
  const uint64_t height = uint64_t{rows} * cell.height;
  const uint64_t bytes = width * height * 4;
  // Zero columns, zero rows or an unknown cell side give 0 bytes and end here too.
  if (bytes == 0 || bytes > kImageStoreLimit) return std::nullopt;
  if (uint64_t{source_width} * source_height * 4 > source.size()) return std::nullopt;
  // Each byte is written once: the image's rows, then clear pixels only
  // where the cells reach past it. Zeroing the whole canvas first would
  // cost as much again as the copy for every image that fills its cells.
  auto pixels = std::make_shared<std::vector<uint8_t>>();
  pixels->reserve(bytes);
  // With 3×2 cells of 10×20 and a 25×50 source, the canvas is 30×40: each row copies 25 pixels and
  // adds 5 clear ones, and the source's last 10 rows are cut.
  const uint64_t copy_width = std::min<uint64_t>(width, source_width);
  const uint64_t copy_rows = std::min<uint64_t>(height, source_height);
  for (uint64_t y = 0; y < copy_rows; ++y) {
    // Steps by the source's full width, so pixels cut off on the right are skipped.
    const uint8_t* row = source.data() + y * source_width * 4;
    pixels->insert(pixels->end(), row, row + copy_width * 4);
    // resize fills with zero bytes, which are transparent black.
    pixels->resize(pixels->size() + (width - copy_width) * 4);
  }
  // Adds the clear rows below a source that is too short; otherwise the size is already right.
  pixels->resize(bytes);
  // The id is chosen before store evicts, so it differs even from the ids of images about to make
  // room for this one.
  const uint32_t id = next_cell_id();
  const uint64_t key =
      store(std::move(pixels), static_cast<uint32_t>(width), static_cast<uint32_t>(height), id, 0);
  ImagePlacement placement;
  placement.kind = VirtualPlacement{columns, rows};
  placement.image_key = key;
  placement.source = {0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  placement.image_id = id;
  placement.cell_columns = columns;
  placement.cell_rows = rows;
  add_placement(std::move(placement));
  return id;
}

uint32_t ImageStore::next_cell_id() {
  // The id space has 2^24 - 1 ids; at most kMaxStoredImages are taken, so a
  // free one is always found.
  for (;;) {
    // The counter goes on from the last id handed out, so a freed id comes back only after a full
    // round. The first id is 0xFF000001; after 0xFFFFFFFF the counter wraps to 0, which is passed
    // over.
    cell_ids_ = (cell_ids_ + 1) & kCellIdMask;
    const uint32_t id = kCellIdBase | cell_ids_;
    if (cell_ids_ != 0 && !id_taken(id)) return id;
  }
}

bool ImageStore::id_taken(uint32_t id) const {
  // Ids given through add_image count as well, so a cell image never takes one that is in use.
  return std::ranges::any_of(images_, [&](const StoredImage& i) { return i.id == id; });
}

void ImageStore::add_placement(ImagePlacement placement) {
  // The image of the dropped placement stays stored, but if nothing else shows it, evict will take
  // it before any image still shown.
  if (placements_.size() >= kMaxPlacements) placements_.erase(placements_.begin());
  placements_.push_back(std::move(placement));
  ++generation_;
}

void ImageStore::evict(uint64_t needed) {
  while (!images_.empty() &&
         (total_bytes_ + needed > kImageStoreLimit || images_.size() >= kMaxStoredImages)) {
    // Rebuilt each round, because the last victim's placements are gone. With images 1, 2 and 3
    // stored and only 2 unplaced, 2 goes first, then 1.
    std::unordered_set<uint64_t> placed;
    for (const auto& p : placements_) placed.insert(p.image_key);
    const auto unplaced = std::ranges::find_if(
        images_, [&](const StoredImage& i) { return !placed.contains(i.key); });
    const std::size_t victim =
        unplaced == images_.end() ? 0 : static_cast<std::size_t>(unplaced - images_.begin());
    // Copied out because drop_image erases the record, while the placements still have to be
    // matched by key.
    const uint64_t key = images_[victim].key;
    drop_image(victim);
    std::erase_if(placements_, [&](const ImagePlacement& p) { return p.image_key == key; });
    ++generation_;
  }
}

// Only the image's own bookkeeping: placements and generation_ are left to the caller. Size and
// key are read before the erase.
void ImageStore::drop_image(std::size_t index) {
  total_bytes_ -= images_[index].pixels ? images_[index].pixels->size() : 0;
  removed_keys_.push_back(images_[index].key);
  images_.erase(images_.begin() + static_cast<std::ptrdiff_t>(index));
}

void ImageStore::remove_images(std::span<const uint64_t> keys) {
  const std::size_t before = images_.size();
  // The predicate does the same bookkeeping as drop_image while it selects, which works because it
  // runs exactly once for each image.
  std::erase_if(images_, [&](const StoredImage& image) {
    if (std::ranges::find(keys, image.key) == keys.end()) return false;
    total_bytes_ -= image.pixels ? image.pixels->size() : 0;
    removed_keys_.push_back(image.key);
    return true;
  });
  // Runs even when no image matched, and generation_ then rises once at most for the whole call.
  const bool placements_went =
      std::erase_if(placements_, [&](const ImagePlacement& p) { return shows_any(p, keys); }) > 0;
  if (images_.size() != before || placements_went) ++generation_;
}

void ImageStore::remove_placements(std::span<const uint64_t> keys) {
  if (std::erase_if(placements_, [&](const ImagePlacement& p) { return shows_any(p, keys); }) > 0)
    ++generation_;
}

std::vector<uint64_t> ImageStore::remove_placements_if(
    const std::function<bool(const ImagePlacement&)>& drop) {
  std::vector<uint64_t> keys;
  std::erase_if(placements_, [&](const ImagePlacement& p) {
    if (!drop(p)) return false;
    // A key is repeated when several of its placements go.
    keys.push_back(p.image_key);
    return true;
  });
  if (!keys.empty()) ++generation_;
  return keys;
}

bool ImageStore::remove_screen_placements(bool alternate) {
  const auto went = std::erase_if(placements_, [&](const ImagePlacement& p) {
    const auto* normal = std::get_if<NormalPlacement>(&p.kind);
    // Virtual placements belong to no screen, so get_if gives null and they stay.
    return normal && normal->alternate == alternate;
  });
  if (went > 0) ++generation_;
  return went > 0;
}

void ImageStore::scroll_placements(bool alternate, uint64_t oldest_line) {
  const auto went = std::erase_if(placements_, [&](const ImagePlacement& p) {
    const auto* normal = std::get_if<NormalPlacement>(&p.kind);
    return normal && normal->alternate == alternate && normal->line + p.cell_rows <= oldest_line;
  });
  if (went > 0) ++generation_;
}

std::vector<ImagePlacement> ImageStore::sorted_placements() const {
  // Ties keep the order the placements were made: their index decides.
  std::vector<std::size_t> order(placements_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorting indices leaves placements_ in order of arrival, which add_placement relies on to drop
  // the oldest.
  std::ranges::sort(order, {}, [&](std::size_t i) {
    return std::tuple{placements_[i].z, placements_[i].image_key, i};
  });
  std::vector<ImagePlacement> sorted;
  sorted.reserve(order.size());
  for (std::size_t i : order) sorted.push_back(placements_[i]);
  return sorted;
}

const StoredImage* ImageStore::find(uint64_t key) const {
  // Keys grow with every image and images stay in the order they came.
  const auto it = std::ranges::lower_bound(images_, key, {}, &StoredImage::key);
  // For a key that has left, lower_bound lands on the next larger one, hence the equality check.
  // The pointer leads into images_, so adding or removing images can invalidate it.
  return it != images_.end() && it->key == key ? &*it : nullptr;
}

std::vector<uint64_t> ImageStore::take_removed_keys() {
  return std::exchange(removed_keys_, {});
}

}  // namespace marlinth::vt::images
