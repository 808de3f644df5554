#pragma once
// Ending marlinthd from any thread while others still block in reads, waits
// and accepts: the standard streams are flushed (log lines are never
// buffered) and the process ends at once with _exit, so no destructor runs
// under another thread's feet.

namespace marlinth::daemon {

[[noreturn]] void end_process(int status);

}  // namespace marlinth::daemon
