#pragma once
// What clients are told of the program's statuses, progress and
// notifications, and what their focus does to them.
//
// Each change is owed to every client; a client's full queue keeps it owed,
// and the current value is offered again on later turns until taken. A client
// connecting gets the current values at once. Each kind is sent on its own,
// because clients hear of the kinds with other events in between (the tmux
// state, the problem lists). The program hears of focus (when it asked to)
// only when focus comes to the first window or leaves the last, a departing
// client included.

#include "session/serve_state.hpp"

namespace marlinth::session {

enum class StatusEvent {
  Notifications,
  TopStatus,  // `LegacyStatus` for clients from before the status list
  Statuses,
  Progress,
};

// One kind of what a new client starts with: the notifications always, the
// others when the session has them.
void send_initial_status(const SessionState& session, ClientState& client, StatusEvent kind);

// Marks one kind as owed to every client when it changed, and offers it to
// each client that is owed it.
void broadcast_status(ServeState& serve, StatusEvent kind);

// After a client's focus changed or a client left: whether any has focus.
void recompute_focus(ServeState& serve);

}  // namespace marlinth::session
