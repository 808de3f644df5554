#pragma once
// What the coordinator does for each request a permitted client sends (all
// but LinkApp, which turns the connection into the application's link). One
// small handler per request; `carry_out` picks it by the request's kind.

#include "daemon/coordinator.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/protocol/replies.hpp"
#include "ipc/protocol/requests.hpp"

namespace marlinth::daemon {

// `asker` is the connection the request came on; work that would outlive
// its client (git runs) watches it.
ipc::CoordinatorReply carry_out(const CoordinatorRef& coordinator, ipc::CoordinatorRequest request,
                                const ipc::Connection& asker);

// Removes the endpoints of session hosts that are gone, answers Done, then
// ends the process with status 0 at once.
[[noreturn]] void stop_coordinator(const Coordinator& coordinator, ipc::Connection& connection);

}  // namespace marlinth::daemon
