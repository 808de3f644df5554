#include "session/memory_return.hpp"

#include <malloc.h>

#include "session/program_io.hpp"

namespace marlinth::session {

void MemoryReturn::note_output(size_t bytes, LoopClock::time_point now) {
  if (bytes == 0) return;
  bytes_since_return_ += bytes;
  last_output_ = now;
}

std::optional<LoopClock::time_point> MemoryReturn::due_at() const {
  if (bytes_since_return_ < kReturnAfterBytes) return std::nullopt;
  return last_output_ + kQuietBeforeReturn;
}

bool MemoryReturn::due(LoopClock::time_point now) const {
  const auto at = due_at();
  return at && now >= *at;
}

void MemoryReturn::return_when_due(LoopClock::time_point now, BufferPool* output_buffers) {
  if (!due(now)) return;
  if (output_buffers != nullptr) output_buffers->release_spares();
  return_free_memory();
  bytes_since_return_ = 0;
}

void return_free_memory() {
  // Every arena's free pages, not only the top of the main heap: the reader
  // and searcher threads allocate from arenas of their own.
  ::malloc_trim(0);
}

}  // namespace marlinth::session
