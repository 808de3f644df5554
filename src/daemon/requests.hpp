#pragma once
// What the coordinator does for each request a permitted client sends (all
// but LinkApp, which turns the connection into the application's link). One
// small handler per request; `carry_out` picks it by the request's kind.

#include "daemon/coordinator.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/protocol/replies.hpp"
#include "ipc/protocol/requests.hpp"

namespace marlinth::daemon {

ipc::CoordinatorReply carry_out(const CoordinatorRef& coordinator, ipc::CoordinatorRequest request);

// Answers Done, then ends the process with status 0 at once.
[[noreturn]] void stop_coordinator(ipc::Connection& connection);

}  // namespace marlinth::daemon
