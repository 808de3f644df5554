#pragma once
// tmux panes served as sessions of their own. Each pane gets a fresh session
// id, an endpoint, and two threads: "tmux-pane-{}" runs the ordinary serve
// loop over a session without a program, whose output comes from the outer
// session through its program channel; "tmux-keys" forwards what clients
// type into it to the outer session as (pane, bytes), where it becomes
// send-keys commands for tmux.
//
// A pane's serve loop never waits on the outer one (its keys go on an
// unbounded channel, and the wake-up never waits), so the outer session may
// block on a full pane channel: tmux is then slowed through the pty instead
// of pane output being lost.

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/term_size.hpp"
#include "session/program_io.hpp"
#include "session/session_state.hpp"
#include "session/tmux_handover_state.hpp"

namespace marlinth::session {

// More panes than any tmux window holds, and few enough threads and sockets
// that a hostile stream of new panes cannot exhaust the host.
inline constexpr size_t kMaxServedTmuxPanes = 256;

// A pane's session before it is served.
struct TmuxPaneSession {
  SessionState session;
  ProgramSender messages;  // its program channel: output, resizes and the end
  std::shared_ptr<std::atomic<bool>> closed;
};

// Builds the session of tmux pane `pane` and starts its "tmux-keys" thread,
// which sends its typed input on `keys` and wakes the outer loop with `wake`.
TmuxPaneSession start_tmux_keys(uint32_t pane, base::TermSize size, base::Sender<TmuxKeys> keys,
                                ProgramSender wake);

// Serves tmux pane `pane` as a session unless it is served already; failures
// are logged and leave it unserved.
void serve_tmux_pane(TmuxHandover& tmux, uint32_t pane, base::TermSize size,
                     const ProgramSender& wake);

}  // namespace marlinth::session
