#pragma once
// One control connection: the hello as "marlinthd 0.9.14", the decision
// whether the peer may use the coordinator (made once per connection), then
// one request and one reply at a time until the client closes. Failures of a
// request become Failed replies; the connection stays usable.
//
// An outside program may only send Stop unless control.outside_programs is on;
// everything else it asks is answered with the refusal text.

#include <chrono>

#include "daemon/coordinator.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/platform/peer.hpp"

namespace marlinth::daemon {

// A client that stops reading its replies is given up after this long.
inline constexpr std::chrono::seconds kReplyWriteTimeout{10};

void serve_control_client(CoordinatorRef coordinator, ipc::Peer peer, ipc::Connection connection);

}  // namespace marlinth::daemon
