#pragma once
// A client joining and leaving, as the serve loop sees it: the new client's
// record, sender thread and first events; a leaving client's record dropped
// and what depends on the set of clients (the followed size, the viewer
// lists) worked out again.

#include "base/error.hpp"
#include "session/loop_message.hpp"
#include "session/serve_state.hpp"

namespace marlinth::session {

// Fails only when the client's sender thread cannot start.
[[nodiscard]] base::Status client_connected(ServeState& serve, loop_message::Connected connected);

// Also for an ID no longer in the table (a dropped or restricted client).
// A client the host sends away is told why when its protocol knows how and
// its queue has room.
void client_disconnected(ServeState& serve, const loop_message::Disconnected& gone);

// Tells every client (protocol 32 and later) that has a name the other
// clients' names, where that changed.
void send_viewers(ServeState& serve);

}  // namespace marlinth::session
