#pragma once
// The problem lists as clients hear of them: all of them when a client
// connects (when there are any), then the whole set again each turn they
// changed. A client whose queue is full when they change is owed them, and
// gets the set current then on a later turn, so none keeps stale problems.

#include "session/serve_state.hpp"

namespace marlinth::session {

void send_initial_problem_events(const SessionState& session, ClientState& client);
void broadcast_problems(ServeState& serve);

}  // namespace marlinth::session
