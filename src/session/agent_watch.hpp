#pragma once
// The guess of a coding agent's state, for an agent in the pane that reports
// nothing itself: which agent is in the foreground, and what its output and
// window title say it does. Runs once per session step.

#include "session/session_state.hpp"

namespace marlinth::session {

// `changed`: the step changed the terminal; `title_changed`: its window
// title. Recomputes the statuses when the guess moved.
void watch_agent(SessionState& state, bool changed, bool title_changed);

}  // namespace marlinth::session
