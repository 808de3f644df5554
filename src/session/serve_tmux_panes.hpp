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
// of pane output being lost. Once the host is asked to stop, nothing waits
// for a pane any more (tmux_handover_state.hpp).
//
// What tmux announces is not trusted to be tmux's: any program of that name
// can speak control mode. So the panes served together are bounded in
// number (each costs a socket and four threads: its serve loop, its
// acceptor, "tmux-keys" and, once output comes, "problems") and in cells
// (each cell is held on its screen, its alternate screen and in its
// clients' updates), and each pane's history is tmux's own default. A pane
// past a bound is refused, and a resize past the cell bound leaves the pane
// at its size, both with a logged reason; the panes already served go on.

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/term_size.hpp"
#include "session/program_io.hpp"
#include "session/session_state.hpp"
#include "session/tmux/tmux_control.hpp"
#include "session/tmux_handover_state.hpp"

namespace marlinth::session {

// More panes than one tmux session shows in practice, and few enough
// threads and sockets that a hostile stream of new panes cannot exhaust the
// host.
inline constexpr size_t kMaxServedTmuxPanes = 64;
// The cells of every served pane together: twice the largest screen of one
// session, room for a hundred full-screen windows on a 4K display.
inline constexpr uint64_t kMaxServedTmuxCells =
    uint64_t{2} * base::kMaxTermRows * base::kMaxTermCols;
// The history lines each pane's session keeps: tmux's own default, and what
// is captured when a pane is first seen.
inline constexpr uint64_t kTmuxPaneScrollback = tmux::kTmuxCaptureLines;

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

// Serves tmux pane `pane` as a session unless it is served already, at most
// at the bounded size; failures, and a pane past the bounds, are logged and
// leave it unserved.
void serve_tmux_pane(TmuxHandover& tmux, uint32_t pane, base::TermSize size,
                     const ProgramSender& wake);

// Gives a served pane's session its new size, at most the bounded one,
// unless that would take the panes past the cell bound (logged); nothing for
// a pane that is not served.
void resize_tmux_pane(TmuxHandover& tmux, uint32_t pane, base::TermSize size);

// The cells of every served pane's screen together.
uint64_t served_tmux_cells(const TmuxHandover& tmux);

}  // namespace marlinth::session
