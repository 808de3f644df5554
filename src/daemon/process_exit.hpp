#pragma once
// Ending marlinthd from any thread while others still block in reads, waits
// and accepts: the coordinator's own endpoint is removed (once start-up has
// named it), the standard streams are flushed (log lines are never buffered)
// and the process ends at once with _exit, so no destructor runs under
// another thread's feet.
//
// Every orderly ending goes through here: Stop, the idle exit, a stop signal
// and a failed start-up. An endpoint that another coordinator has replaced
// since (ours was deleted) is left alone.

#include "ipc/platform/endpoint.hpp"

namespace marlinth::daemon {

// The endpoint `end_process` removes; set once, before other threads start.
void remove_at_exit(ipc::Endpoint endpoint, ipc::SocketFile file);

[[noreturn]] void end_process(int status);

}  // namespace marlinth::daemon
