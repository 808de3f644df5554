#pragma once
// The "endpoint-check" thread: ends the coordinator when its socket file is
// gone or when nothing (no session endpoint, no linked application, no
// request) has happened for the idle limit. It wakes every min(limit, 5 s),
// so the coordinator stops between the limit and the limit plus 5 seconds
// after the last activity. The idle exit removes the coordinator's endpoint
// (end_process); a vanished one is of course left alone.

#include <chrono>

#include "daemon/coordinator.hpp"
#include "ipc/platform/endpoint.hpp"

namespace marlinth::daemon {

// The longest sleep between two checks.
inline constexpr std::chrono::seconds kCheckPeriod{5};

// Never returns: it ends the process with status 0.
[[noreturn]] void watch_endpoint(const ipc::Endpoint& endpoint, CoordinatorRef coordinator,
                                 std::chrono::seconds idle_limit);

}  // namespace marlinth::daemon
