// When a host hands freed memory back: after enough output, once it has
// been quiet long enough, and then not again until more output came.
// Instants are made up, so every quiet spell is known.

#include <gtest/gtest.h>

#include <vector>

#include "session/memory_return.hpp"

namespace marlinth::session {
namespace {

using std::chrono::milliseconds;

const LoopClock::time_point kQuietStart{std::chrono::hours(1)};

struct OutputTurn {
  size_t bytes;
  milliseconds at;
};

struct MemoryReturnCase {
  const char* name;
  std::vector<OutputTurn> output;
  milliseconds asked_at;
  bool due;
};

TEST(MemoryReturn, DueAfterEnoughOutputAndAQuietSpell) {
  const auto quiet = std::chrono::duration_cast<milliseconds>(kQuietBeforeReturn);
  const MemoryReturnCase cases[] = {
      {"no output", {}, quiet * 10, false},
      {"little output", {{kReturnAfterBytes - 1, milliseconds(0)}}, quiet * 10, false},
      {"enough in one turn, quiet since", {{kReturnAfterBytes, milliseconds(0)}}, quiet, true},
      {"enough, still going",
       {{kReturnAfterBytes, milliseconds(0)}},
       quiet - milliseconds(1),
       false},
      {"enough over many turns",
       {{kReturnAfterBytes / 2, milliseconds(0)}, {kReturnAfterBytes / 2, milliseconds(10)}},
       quiet + milliseconds(10),
       true},
      {"a late turn restarts the quiet spell",
       {{kReturnAfterBytes, milliseconds(0)}, {1, quiet}},
       quiet * 2 - milliseconds(1),
       false},
      {"turns without output leave it be",
       {{kReturnAfterBytes, milliseconds(0)}, {0, quiet}},
       quiet,
       true},
  };
  for (const auto& c : cases) {
    MemoryReturn memory;
    for (const auto& output : c.output) memory.note_output(output.bytes, kQuietStart + output.at);
    EXPECT_EQ(memory.due(kQuietStart + c.asked_at), c.due) << c.name;
    // The loop wakes when it falls due, never before.
    if (const auto at = memory.due_at()) {
      EXPECT_TRUE(memory.due(*at)) << c.name;
      EXPECT_FALSE(memory.due(*at - milliseconds(1))) << c.name;
    }
  }
}

TEST(MemoryReturn, CountsAfreshAfterReturning) {
  MemoryReturn memory;
  memory.note_output(kReturnAfterBytes, kQuietStart);
  const auto later = kQuietStart + kQuietBeforeReturn;
  ASSERT_TRUE(memory.due(later));
  memory.return_when_due(later);
  EXPECT_FALSE(memory.due(later + kQuietBeforeReturn * 10));
  EXPECT_FALSE(memory.due_at());

  memory.note_output(kReturnAfterBytes, later);
  EXPECT_TRUE(memory.due(later + kQuietBeforeReturn));
}

}  // namespace
}  // namespace marlinth::session
