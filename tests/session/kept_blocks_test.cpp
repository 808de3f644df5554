// The kept blocks' vector with its dropped front: what is kept reads the same
// before and after the front is cut away, and a list emptied is used again.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "session/kept_blocks.hpp"

namespace marlinth::session {
namespace {

KeptBlocks::Block block(uint64_t id) {
  KeptBlocks::Block b;
  b.id = id;
  b.command = "command number " + std::to_string(id) + " with text past the short-string room";
  return b;
}

std::vector<uint64_t> ids(const KeptBlocks& kept) {
  std::vector<uint64_t> out;
  for (const auto& b : kept) out.push_back(b.id);
  return out;
}

std::vector<uint64_t> range(uint64_t first, uint64_t end) {
  std::vector<uint64_t> out;
  for (uint64_t id = first; id < end; ++id) out.push_back(id);
  return out;
}

TEST(KeptBlocks, DroppingFromTheFrontKeepsTheRestInOrder) {
  KeptBlocks kept;
  uint64_t next = 0;
  uint64_t oldest = 0;
  // Adds and drops in uneven steps, so the front is cut at many sizes.
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 37; ++i) kept.push_back(block(next++));
    for (int i = 0; i < 29 && !kept.empty(); ++i) {
      kept.pop_front();
      ++oldest;
    }
    ASSERT_EQ(ids(kept), range(oldest, next)) << "round " << round;
    ASSERT_EQ(kept.size(), next - oldest);
    EXPECT_EQ(kept.front().id, oldest);
    EXPECT_EQ(kept.back().id, next - 1);
    EXPECT_EQ(kept[kept.size() / 2].id, oldest + kept.size() / 2);
    EXPECT_EQ(kept.front().command, block(oldest).command);
  }
  const auto found = std::ranges::lower_bound(kept, next - 5, {}, &KeptBlocks::Block::id);
  ASSERT_NE(found, kept.end());
  EXPECT_EQ(found->id, next - 5);
}

TEST(KeptBlocks, AListDroppedWholeIsUsedAgain) {
  KeptBlocks kept;
  for (uint64_t id = 0; id < 100; ++id) kept.push_back(block(id));
  for (int i = 0; i < 100; ++i) kept.pop_front();
  EXPECT_TRUE(kept.empty());
  EXPECT_EQ(kept.size(), 0u);
  EXPECT_EQ(kept.begin(), kept.end());
  kept.push_back(block(100));
  EXPECT_EQ(ids(kept), std::vector<uint64_t>{100});
}

}  // namespace
}  // namespace marlinth::session
