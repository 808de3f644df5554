#pragma once
// What clients are told of the program's statuses, progress and
// notifications, and what their focus does to them.
//
// Each change is owed to every client; a client's full queue keeps it owed,
// and the current value is offered again on later turns until taken. A client
// connecting gets the current values at once. The program hears of focus
// (when it asked to) only when focus comes to the first window or leaves the
// last, a departing client included.

#include "session/serve_state.hpp"

namespace marlinth::session {

// The notifications, top status, status list and progress a new client
// starts with.
void send_initial_status_events(const SessionState& session, ClientState& client);

// Marks what changed as owed to every client and offers what each is owed.
void broadcast_statuses(ServeState& serve);

// After a client's focus changed or a client left: whether any has focus.
void recompute_focus(ServeState& serve);

}  // namespace marlinth::session
