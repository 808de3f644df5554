#pragma once
// Where a bridge channel leads on this computer: the coordinator of this user
// and instance (started when none runs, replacing one that speaks an older
// protocol), a session host's endpoint, or the info text.
//
// Nothing the application sends chooses a path or a program: a session's
// endpoint is named by its 64-bit ID alone, and the coordinator started is the
// bridge's own executable, with no arguments.

#include <chrono>

#include "base/error.hpp"
#include "daemon/bridge/local_peer.hpp"
#include "ipc/bridge/bridge_frame.hpp"
#include "ipc/platform/runtime_dir.hpp"

namespace marlinth::daemon::bridge {

// Waits for an old coordinator to go, and for a new one to accept.
inline constexpr std::chrono::seconds kCoordinatorPatience{10};
inline constexpr std::chrono::milliseconds kCoordinatorPoll{50};

// Connects a channel, or gives the refusal (its chain is the text the
// application sees). Only the first coordinator channel of the process checks
// the running coordinator's protocol.
[[nodiscard]] base::Result<LocalPeer> open_place(const ipc::Instance& instance,
                                                 const ipc::bridge::Place& place);

}  // namespace marlinth::daemon::bridge
