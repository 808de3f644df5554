#pragma once
// Handing freed memory back once output has gone quiet. A burst of output
// leaves the heap of the pty reader, the terminal and the screen updates
// larger than an idle session needs, and the allocator keeps those pages for
// reuse, as the pty reader's pool keeps its buffers: a host that printed a
// build log would hold them for the rest of its life. The serve loop wakes
// once when a return falls due, once per burst. A search does the same on
// its own thread (searcher.hpp): compiling a pattern and joining long lines
// takes memory an idle host does not need.

#include <chrono>
#include <cstdint>
#include <optional>

#include "session/loop_message.hpp"

namespace marlinth::session {

class BufferPool;

// Output under this much since the last return leaves too little to matter.
inline constexpr uint64_t kReturnAfterBytes = 1024 * 1024;
// Quiet for this long: the burst is over, not paused between two reads.
inline constexpr std::chrono::seconds kQuietBeforeReturn{2};

// Hands the allocator's free pages back to the system.
void return_free_memory();

class MemoryReturn {
 public:
  // Notes the output the session took in this turn.
  void note_output(size_t bytes, LoopClock::time_point now);
  // When a return falls due: once output stops, after enough of it.
  [[nodiscard]] std::optional<LoopClock::time_point> due_at() const;
  // Whether enough output came since the last return and none for a while.
  [[nodiscard]] bool due(LoopClock::time_point now) const;
  // Hands the allocator's free pages back when `due`, the output buffers
  // kept for reuse first (when there are any), and counts afresh.
  void return_when_due(LoopClock::time_point now, BufferPool* output_buffers);

 private:
  uint64_t bytes_since_return_ = 0;
  LoopClock::time_point last_output_{};
};

}  // namespace marlinth::session
