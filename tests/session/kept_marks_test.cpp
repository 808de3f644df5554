#include "session/kept_marks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace marlinth::session {
namespace {

vt::PlacedMark mark_at(uint64_t line) {
  return vt::PlacedMark{core::mark::Prompt{core::prompt_kind::PromptStart{}, {}}, line, 0, false};
}

TEST(KeptMarks, HoldsTheNewestOldestFirst) {
  // Below the bound, at it, just past it, and past it several times over.
  for (const uint64_t pushed : {uint64_t{3}, uint64_t{kKeptMarks}, uint64_t{kKeptMarks + 1},
                                uint64_t{3 * kKeptMarks + 7}}) {
    SCOPED_TRACE(pushed);
    KeptMarks kept;
    for (uint64_t line = 0; line < pushed; ++line) kept.push(mark_at(line));
    const uint64_t held = std::min<uint64_t>(pushed, kKeptMarks);
    ASSERT_EQ(kept.size(), held);
    for (uint64_t i = 0; i < held; ++i) EXPECT_EQ(kept[i].line, pushed - held + i);
  }
}

}  // namespace
}  // namespace marlinth::session
