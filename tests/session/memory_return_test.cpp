// When a host hands freed memory back: after enough output, once it has
// been quiet long enough, and then not again until more output came; and
// that the pty reader's kept buffers go with it.
// Instants are made up, so every quiet spell is known.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/memory_return.hpp"
#include "session/program_io.hpp"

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
  memory.return_when_due(later, nullptr);
  EXPECT_FALSE(memory.due(later + kQuietBeforeReturn * 10));
  EXPECT_FALSE(memory.due_at());

  memory.note_output(kReturnAfterBytes, later);
  EXPECT_TRUE(memory.due(later + kQuietBeforeReturn));
}

// A pool holding `count` buffers of 64 KiB, as a flood leaves it.
void fill_pool(BufferPool& pool, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    std::string buffer;
    buffer.reserve(kReadBufferBytes);
    pool.give(std::move(buffer));
  }
}

// How many buffers the pool kept (taking them out).
size_t kept_buffers(BufferPool& pool) {
  size_t kept = 0;
  while (pool.take().capacity() >= kReadBufferBytes) ++kept;
  return kept;
}

TEST(MemoryReturn, ReleasesTheKeptOutputBuffersWhenDue) {
  BufferPool pool;
  MemoryReturn memory;
  memory.note_output(kReturnAfterBytes, kQuietStart);

  fill_pool(pool, 4);
  memory.return_when_due(kQuietStart + kQuietBeforeReturn - milliseconds(1), &pool);
  EXPECT_EQ(kept_buffers(pool), 4u) << "still streaming: the buffers are about to be used";

  fill_pool(pool, 4);
  memory.return_when_due(kQuietStart + kQuietBeforeReturn, &pool);
  EXPECT_EQ(kept_buffers(pool), 0u);

  // The next burst fills the pool again.
  fill_pool(pool, 2);
  EXPECT_EQ(kept_buffers(pool), 2u);
}

}  // namespace
}  // namespace marlinth::session
