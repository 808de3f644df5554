/*
 * Checks that FrameBytes keeps its contents through resizes and moves, on both sides of the
 * kMappedFrameBytes size. Every byte gets a value worked out from its position, so lost or shifted
 * bytes show up.
 */
#include "ipc/frame_bytes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <utility>

namespace marlinth::ipc {
namespace {

// Fills bytes [from, to) with a pattern of their positions.
void fill_positions(FrameBytes& bytes, size_t from, size_t to) {
  // The product wraps at 256: position 40 gives 280, stored as 24.
  for (size_t i = from; i < to; ++i) bytes[i] = static_cast<uint8_t>(i * 7);
}

bool holds_positions(const FrameBytes& bytes, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (bytes[i] != static_cast<uint8_t>(i * 7)) return false;
  return true;
}

TEST(FrameBytes, ResizingKeepsTheBytesBothSizesHoldAcrossTheMappedThreshold) {
  // Heap to heap, heap to mapped, mapped to mapped, mapped to heap, to none.
  const size_t sizes[] = {100,
                          kMappedFrameBytes - 1,
                          kMappedFrameBytes,
                          4 * kMappedFrameBytes,
                          3 * kMappedFrameBytes,
                          10,
                          0};
  FrameBytes bytes;
  size_t filled = 0;
  for (const size_t size : sizes) {
    bytes.resize(size);
    ASSERT_EQ(bytes.size(), size);
    // Only the bytes both sizes share are checked, then just the added ones are filled, so later
    // rounds still test bytes written earlier.
    EXPECT_TRUE(holds_positions(bytes, std::min(filled, size))) << "at " << size;
    fill_positions(bytes, std::min(filled, size), size);
    filled = size;
  }
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(bytes.begin(), bytes.end());
}

TEST(FrameBytes, AMoveLeavesTheSourceEmpty) {
  FrameBytes source(kMappedFrameBytes * 2);
  fill_positions(source, 0, source.size());
  FrameBytes moved(std::move(source));
  EXPECT_TRUE(source.empty());
  EXPECT_TRUE(holds_positions(moved, moved.size()));
  FrameBytes small(16);
  // The target already holds 16 bytes, which the move must replace entirely.
  small = std::move(moved);
  EXPECT_EQ(small.size(), kMappedFrameBytes * 2);
  EXPECT_TRUE(holds_positions(small, small.size()));
}

}  // namespace
}  // namespace marlinth::ipc
