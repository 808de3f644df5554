#pragma once
// One control connection: the hello as "marlinthd 0.9.14", the decision
// whether the peer may use the coordinator (made once per connection), then
// one request and one reply at a time until the client closes. Failures of a
// request become Failed replies; the connection stays usable.
//
// An outside program may only send Stop unless control.outside_programs is on;
// everything else it asks is answered with the refusal text. The gate tells
// such a program as it connects (ipc/platform/gate.hpp).
//
// Connections come through the coordinator's gate: one gets its
// "control-client" thread only once it has sent something, and at most
// kMaxConnections are open at once, kReservedConnections of them only for
// the system's own programs, besides the few places kept for outside
// programs it restricts; one more gets a Failed reply saying so. A request
// larger than the budget for requests on their way has room for (ipc's
// frame_budget.hpp) gets a Failed reply saying Marlinth is busy, once the
// rest of it has been read and dropped, and its connection is closed.
// "Idle" per kind of connection: before the hello, kHelloTimeout of silence
// closes it; between requests, a restricted program is closed after
// kRestrictedIdle (all it may ask, a stop, comes right after the hello), any
// other program but the system's own after kIdleBetweenRequests (clients open
// a connection per exchange, so none waits that long legitimately); the
// system's own programs (the application's connections, the bridge) and the
// application's link, on which only the coordinator writes, are never closed
// for silence. A request being carried out is never idle, however long it
// takes.

#include <chrono>
#include <cstddef>

#include "daemon/coordinator.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/platform/gate.hpp"

namespace marlinth::daemon {

// A client that stops reading its replies is given up after this long.
inline constexpr std::chrono::seconds kReplyWriteTimeout{10};
inline constexpr std::chrono::seconds kIdleBetweenRequests{60};
inline constexpr std::chrono::seconds kRestrictedIdle{5};
// The application, its answers, command-line requests, MCP tools and bridges
// need a few dozen at a time.
inline constexpr size_t kMaxConnections = 256;
inline constexpr size_t kReservedConnections = 32;
// A connection's thread waits this long for the next connection when it is
// done, and at most this many wait: the commands of a script or an agent's
// burst then connect without starting a thread, and a quiet coordinator
// soon keeps none.
inline constexpr size_t kKeptClientThreads = 4;
inline constexpr std::chrono::seconds kClientThreadIdle{2};

void serve_control_client(CoordinatorRef coordinator, ipc::Arrival arrival);

// What the coordinator's gate does with connections: which peers it
// restricts, a "control-client" thread for each connection, the log lines
// of those that fail, the refusal of those beyond the limits.
ipc::GateHandlers control_gate(CoordinatorRef coordinator, const ipc::GateLimits& limits);

}  // namespace marlinth::daemon
