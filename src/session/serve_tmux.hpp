#pragma once
// Telling clients what tmux looks like while the session's program runs tmux
// in control mode: its session name, windows with their layouts (each pane
// with the id of the session serving it, once its history is in, and its
// current command) and the active window; none once control mode has ended.

#include "ipc/session/event_records.hpp"
#include "session/client_state.hpp"
#include "session/serve_state.hpp"
#include "session/tmux_handover_state.hpp"

namespace marlinth::session {

// None outside control mode.
std::optional<ipc::session::TmuxView> tmux_view(const TmuxHandover& tmux);

// At connection: the state, while control mode runs.
void send_initial_tmux_event(const SessionState& session, ClientState& client);
// After a change: the state to every client, kept owed to one whose queue is full.
void broadcast_tmux(ServeState& serve);

}  // namespace marlinth::session
