// The image store: eviction, cell images, ids, placement limits and order,
// and the placements the terminal drops as its screen scrolls or clears.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "vt/images/image_store.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::vt::images {
namespace {

// Zero-filled pixels of any size. The tests pass them with small dimensions such as 1 × 1, so the
// byte count comes from the buffer and not from width and height.
SharedPixels pixels_of(uint64_t bytes) {
  return std::make_shared<const std::vector<uint8_t>>(bytes);
}

// A placement one cell wide and `rows` cells high whose first row is `line`, on the alternate or
// the primary screen. It does not need an image stored under `key`.
ImagePlacement normal_at(uint64_t key, uint64_t line, bool alternate, uint16_t rows,
                         int32_t z = 0) {
  ImagePlacement p;
  NormalPlacement normal;
  normal.line = line;
  normal.alternate = alternate;
  p.kind = normal;
  p.image_key = key;
  p.z = z;
  p.cell_columns = 1;
  p.cell_rows = rows;
  return p;
}

constexpr uint64_t kHundredMiB = 100u << 20;

TEST(ImageStore, EvictsTheOldestImageNothingShowsFirst) {
  ImageStore store;
  const uint64_t first = store.add_image(pixels_of(kHundredMiB), 1, 1, 1, 0);
  const uint64_t second = store.add_image(pixels_of(kHundredMiB), 1, 1, 2, 0);
  const uint64_t third = store.add_image(pixels_of(kHundredMiB), 1, 1, 3, 0);
  store.add_placement(normal_at(first, 0, false, 1));
  // A fourth buffer would bring the total to 400 MiB, over the limit. The first image is the
  // oldest but has a placement, so the second, the oldest without one, goes instead.
  const uint64_t fourth = store.add_image(pixels_of(kHundredMiB), 1, 1, 4, 0);
  // Taking the keys also empties the list, which is why the later call reports only the first
  // image.
  EXPECT_EQ(store.take_removed_keys(), std::vector<uint64_t>{second});
  EXPECT_EQ(store.total_bytes(), 3 * kHundredMiB);
  ASSERT_TRUE(store.find(first));
  EXPECT_FALSE(store.find(second));
  // With every image shown, the oldest goes with its placements.
  store.add_placement(normal_at(third, 0, false, 1));
  store.add_placement(normal_at(fourth, 0, false, 1));
  // The fifth image has no placement yet, but it is not the one evicted to make room for itself.
  // The first goes, and the placements of the third and fourth remain.
  store.add_image(pixels_of(kHundredMiB), 1, 1, 5, 0);
  EXPECT_EQ(store.take_removed_keys(), std::vector<uint64_t>{first});
  EXPECT_EQ(store.placements().size(), 2u);
  EXPECT_LE(store.total_bytes(), kImageStoreLimit);
}

TEST(ImageStore, CellImageIsCutOrPaddedToItsCells) {
  ImageStore store;
  // 25 × 45 source pixels, every byte 0xAB, into 3 × 3 cells of 10 × 20.
  const std::vector<uint8_t> source(25 * 45 * 4, 0xAB);
  // The cells cover 3 × 10 = 30 by 3 × 20 = 60 pixels, so the source falls 5 columns and 15 rows
  // short, and the rest is filled with transparent pixels.
  const auto id = store.add_cell_image(source, 25, 45, {10, 20}, 3, 3);
  ASSERT_TRUE(id);
  EXPECT_EQ(*id, 0xFF000001u);
  const StoredImage& image = store.images().at(0);
  ASSERT_EQ(image.width, 30u);
  ASSERT_EQ(image.height, 60u);
  // Reads the alpha byte. Pixel (24,44), the last one of the source, is at (44 × 30 + 24) × 4 + 3
  // = 5379, which uses the padded width of 30 as the stride.
  const auto at = [&](uint32_t x, uint32_t y) { return (*image.pixels)[(y * 30 + x) * 4 + 3]; };
  EXPECT_EQ(at(24, 44), 0xAB);
  EXPECT_EQ(at(25, 0), 0);  // the rightmost 5 columns
  EXPECT_EQ(at(0, 45), 0);  // the lowest 15 rows
  EXPECT_EQ(at(29, 59), 0);
  ASSERT_EQ(store.placements().size(), 1u);
  const ImagePlacement& p = store.placements()[0];
  EXPECT_EQ(std::get<VirtualPlacement>(p.kind), (VirtualPlacement{3, 3}));
  EXPECT_EQ(p.source, (SourceRect{0, 0, 30, 60}));
  EXPECT_EQ(p.image_id, *id);
  EXPECT_EQ(p.placement_id, 0u);
}

TEST(ImageStore, CellImageIdsSkipIdsAlreadyStored) {
  ImageStore store;
  store.add_image(pixels_of(4), 1, 1, 0xFF000002, 0);
  const std::vector<uint8_t> pixel(4, 1);
  EXPECT_EQ(store.add_cell_image(pixel, 1, 1, {1, 1}, 1, 1), 0xFF000001u);
  // The next id in turn, 0xFF000002, belongs to the image added above, so it is passed over.
  EXPECT_EQ(store.add_cell_image(pixel, 1, 1, {1, 1}, 1, 1), 0xFF000003u);
}

TEST(ImageStore, CellImagePastTheLimitIsNotStored) {
  ImageStore store;
  const std::vector<uint8_t> pixel(4, 1);
  // A client's 65535-pixel cells: 17 GB asked for a 1 × 1 image.
  EXPECT_FALSE(store.add_cell_image(pixel, 1, 1, {65535, 65535}, 1, 1));
  EXPECT_TRUE(store.images().empty());
  EXPECT_TRUE(store.placements().empty());
  // A refused image changes nothing, so the generation of a new store stays at 0.
  EXPECT_EQ(store.generation(), 0u);
}

TEST(ImageStore, KeepsAtMostTenThousandImagesAndPlacements) {
  ImageStore store;
  // One more than the maximum. At 4 bytes each the images come nowhere near the byte limit, so it
  // is the count that evicts the oldest, key 0. They all have id 0 and are still kept as separate
  // images.
  for (std::size_t i = 0; i <= kMaxStoredImages; ++i) store.add_image(pixels_of(4), 1, 1, 0, 0);
  EXPECT_EQ(store.images().size(), kMaxStoredImages);
  EXPECT_EQ(store.take_removed_keys(), std::vector<uint64_t>{0});
  for (std::size_t i = 0; i <= kMaxPlacements; ++i) store.add_placement(normal_at(1, i, false, 1));
  ASSERT_EQ(store.placements().size(), kMaxPlacements);
  EXPECT_EQ(std::get<NormalPlacement>(store.placements().front().kind).line, 1u);
}

TEST(ImageStore, PlacementsSortByZThenImageKeyKeepingTheirOrder) {
  ImageStore store;
  store.add_placement(normal_at(5, 1, false, 1, 2));
  store.add_placement(normal_at(7, 2, false, 1, 0));
  store.add_placement(normal_at(3, 3, false, 1, 0));
  store.add_placement(normal_at(7, 4, false, 1, 0));
  std::vector<uint64_t> lines;
  for (const auto& p : store.sorted_placements())
    lines.push_back(std::get<NormalPlacement>(p.kind).line);
  EXPECT_EQ(lines, (std::vector<uint64_t>{3, 2, 4, 1}));
}

TEST(ImageStore, RemovingImagesTakesTheirPlacementsAndReportsTheirKeys) {
  ImageStore store;
  const uint64_t a = store.add_image(pixels_of(8), 1, 2, 1, 0);
  const uint64_t b = store.add_image(pixels_of(4), 1, 1, 2, 0);
  store.add_placement(normal_at(a, 0, false, 1));
  store.add_placement(normal_at(b, 0, false, 1));
  const uint64_t before = store.generation();
  const std::vector<uint64_t> keys{b, a};
  store.remove_images(keys);
  EXPECT_TRUE(store.images().empty());
  EXPECT_TRUE(store.placements().empty());
  EXPECT_EQ(store.total_bytes(), 0u);
  // The keys come back in the order the images were stored, although the request named b first.
  EXPECT_EQ(store.take_removed_keys(), (std::vector<uint64_t>{a, b}));
  EXPECT_GT(store.generation(), before);
}

TEST(TerminalImages, NormalPlacementScrollsAwayWithItsLastRow) {
  TerminalOptions options;
  options.scrollback = 2;
  VtTerminal t({3, 10, 0, 0}, options);
  FeedOutput out;
  // The store hands out the key, and the placement refers to the image by it.
  const uint64_t key = t.images().add_image(pixels_of(4), 1, 1, 1, 0);
  t.images().add_placement(normal_at(key, 0, false, 2));  // lines 0 and 1
  // The alternate screen scrolls; the primary placement stays.
  t.feed("\x1b[?1049h1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n\x1b[?1049l", out);
  EXPECT_EQ(t.placements().size(), 1u);
  // Lines 0 to 5 on the primary screen: line 0 left the scrollback.
  t.feed("a\r\nb\r\nc\r\nd\r\ne\r\nf", out);
  EXPECT_EQ(t.placements().size(), 1u);
  t.feed("\r\ng", out);  // line 1 went too
  EXPECT_TRUE(t.placements().empty());
  // Losing its last placement does not remove an image; its pixels stay available by key.
  ASSERT_TRUE(t.image_pixels(key));
  EXPECT_EQ(t.image_pixels(key)->width, 1u);
  EXPECT_FALSE(t.image_pixels(key + 1));
}

TEST(TerminalImages, ClearsDropNormalPlacementsOfTheScreenShown) {
  VtTerminal t({3, 10, 0, 0}, {});
  FeedOutput out;
  const uint64_t key = t.images().add_image(pixels_of(4), 1, 1, 1, 0);
  t.images().add_placement(normal_at(key, 0, false, 1));
  // The same image is placed on both screens, so each clear can be seen to take only the placement
  // of the screen shown.
  t.images().add_placement(normal_at(key, 0, true, 1));
  const std::vector<uint8_t> pixel(4, 1);
  ASSERT_TRUE(t.images().add_cell_image(pixel, 1, 1, {10, 20}, 1, 1));
  // On the alternate screen, CSI 3 J drops its placements but no lines.
  t.feed("\x1b[?1049h\x1b[3J", out);
  EXPECT_TRUE(out.cleared_lines.empty());
  // The primary screen's placement and the virtual one of the cell image are left.
  ASSERT_EQ(t.placements().size(), 2u);
  const uint64_t before = t.images().generation();
  t.feed("\x1b[?1049l\x1b[2J", out);
  ASSERT_EQ(t.placements().size(), 1u);
  // Back on the primary screen, CSI 2 J drops the normal placement there; a virtual placement is
  // not tied to a line and survives both clears.
  EXPECT_TRUE(std::holds_alternative<VirtualPlacement>(t.placements()[0].kind));
  // Dropping placements counts as a change even though no image was added or removed.
  EXPECT_GT(t.images().generation(), before);
}

}  // namespace
}  // namespace marlinth::vt::images
