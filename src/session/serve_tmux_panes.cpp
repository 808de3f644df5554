/*
 * Turns a tmux pane into a session that clients can connect to. serve_tmux_pane checks the bounds,
 * binds an endpoint, has start_tmux_keys build the session and its key forwarder, then moves
 * session and endpoint into a detached serving thread. The outer session keeps its side in
 * tmux.served: the pane's message sender, its closed flag and its cell count, from which the
 * bounds are worked out. Only a pane whose thread started is entered there.
 */
#include "session/serve_tmux_panes.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>

#include "ipc/platform/connection.hpp"
#include "ipc/platform/endpoint.hpp"
#include "ipc/session_id.hpp"
#include "logging/log_setup.hpp"
#include "session/bind_endpoint.hpp"
#include "session/log_targets.hpp"
#include "session/serve_loop.hpp"
#include "shells/shell_paths.hpp"
#include "vt/terminal_options.hpp"

namespace marlinth::session {

namespace {

uint64_t pane_cells(base::TermSize size) {
  return uint64_t{size.rows} * size.cols;
}

// Why a new pane of `size` may not be served now; none when it may.
std::optional<std::string> serving_refusal(const TmuxHandover& tmux, base::TermSize size) {
  // The new pane is not in the table yet, so with 64 served this refuses the 65th. The cell check
  // below adds the new pane's cells to the sum and lets a total of exactly the limit through.
  if (tmux.served.size() >= kMaxServedTmuxPanes)
    return fmt::format("{} panes are served already", tmux.served.size());
  if (served_tmux_cells(tmux) + pane_cells(size) > kMaxServedTmuxCells)
    return fmt::format("its {}x{} cells would take the served panes past {} cells", size.cols,
                       size.rows, kMaxServedTmuxCells);
  return std::nullopt;
}

// Body of "tmux-keys": ends when the pane's session is gone (its input
// channel closes) or the outer session is (its keys channel closes).
void forward_pane_keys(uint32_t pane, InputReceiver input, base::Sender<TmuxKeys> keys,
                       ProgramSender wake) {
  while (auto bytes = input.receive()) {
    // Queued before the wake, so the loop finds the bytes when it comes round.
    if (!keys.send({pane, std::move(*bytes)})) return;
    wake_loop(wake);
  }
}

}  // namespace

TmuxPaneSession start_tmux_keys(uint32_t pane, base::TermSize size, base::Sender<TmuxKeys> keys,
                                ProgramSender wake) {
  auto [messages, receiver] = base::bounded_channel<ProgramMessage>(kProgramChannelCapacity);
  auto [input_sender, input_receiver] = input_channel();
  auto started =
      start_detached("tmux-keys", [pane, input = std::move(input_receiver), keys = std::move(keys),
                                   wake = std::move(wake)]() mutable {
        forward_pane_keys(pane, std::move(input), std::move(keys), std::move(wake));
      });
  // Not fatal: the session is still built and can show output, but no thread forwards what is
  // typed into it.
  if (!started)
    logging::logger(kSessionLog)
        ->warn("starting tmux pane %{}'s keys thread failed: {}", pane, started.error().chain());
  // With no program to wait for, the session's exit comes from pane_closed, set below. The sender
  // is copied in twice and the original returned, so what the session sends itself and what the
  // outer session sends it share one channel.
  StartedSession pane_started{std::nullopt,
                              std::move(input_sender),
                              std::move(receiver),
                              messages,
                              messages,
                              std::nullopt,
                              shells::shell_paths_for(std::nullopt, "tmux"),
                              false,
                              size};
  auto closed = std::make_shared<std::atomic<bool>>(false);
  vt::TerminalOptions options;
  options.scrollback = kTmuxPaneScrollback;
  SessionState session(vt::VtTerminal(size, options), std::move(pane_started));
  session.pane_closed = closed;
  return TmuxPaneSession{std::move(session), std::move(messages), std::move(closed)};
}

void serve_tmux_pane(TmuxHandover& tmux, uint32_t pane, base::TermSize announced,
                     const ProgramSender& wake) {
  if (tmux.served.contains(pane)) return;
  auto log = logging::logger(kSessionLog);
  // Bounded before the checks, so the cells counted are those of the size the session really gets.
  const base::TermSize size = base::bounded(announced);
  if (auto refused = serving_refusal(tmux, size)) {
    log->warn("serving tmux pane %{} failed: {}", pane, *refused);
    return;
  }
  const ipc::SessionId id = ipc::draw_session_id();
  auto bound = bind_endpoint(id);
  if (!bound) {
    log->warn("serving tmux pane %{} failed: {}", pane, bound.error().chain());
    return;
  }
  // Copied because bound moves into the thread's lambda, and the failure path below still has to
  // release the endpoint.
  const ipc::Endpoint endpoint = bound->endpoint;
  TmuxPaneSession built = start_tmux_keys(pane, size, tmux.keys_sender, wake);
  ServedTmuxPane served{built.messages, built.closed, id.value, pane_cells(size), tmux.stopping};
  auto started = start_detached(
      fmt::format("tmux-pane-{}", pane),
      [pane, session = std::move(built.session), bound = std::move(*bound)]() mutable {
        auto ended = serve_session(std::move(session), std::move(bound.listener), bound.endpoint,
                                   ServeLabels{fmt::format("tmux pane %{}", pane), std::nullopt});
        if (!ended)
          logging::logger(kSessionLog)
              ->warn("serving a tmux pane ended: {}", ended.error().chain());
        release_endpoint(bound.endpoint);
      });
  if (!started) {
    log->warn("starting tmux pane %{}'s thread failed: {}", pane, started.error().chain());
    release_endpoint(endpoint);
    return;
  }
  log->debug("tmux pane %{} served as session {}", pane, ipc::format_session_id(id));
  // Entered last, so after a failure above the pane stays out of the table and a later call can
  // try again.
  tmux.served.emplace(pane, std::move(served));
}

void resize_tmux_pane(TmuxHandover& tmux, uint32_t pane, base::TermSize announced) {
  const auto served = tmux.served.find(pane);
  if (served == tmux.served.end()) return;
  const base::TermSize size = base::bounded(announced);
  // The pane's old cells leave the sum first: with three panes of 80x24 (5760 cells), growing one
  // to 100x30 is checked as 3840 + 3000 = 6840.
  const uint64_t others = served_tmux_cells(tmux) - served->second.cells;
  if (others + pane_cells(size) > kMaxServedTmuxCells) {
    logging::logger(kSessionLog)
        ->warn(
            "resizing tmux pane %{} failed: its {}x{} cells would take the served panes past {} "
            "cells",
            pane, size.cols, size.rows, kMaxServedTmuxCells);
    return;
  }
  served->second.cells = pane_cells(size);
  // Goes by the pane's program channel like its output, so it takes effect after the output queued
  // before it.
  send_to_served_pane(served->second, program_message::Resize{size});
}

uint64_t served_tmux_cells(const TmuxHandover& tmux) {
  uint64_t cells = 0;
  for (const auto& [pane, served] : tmux.served) cells += served.cells;
  return cells;
}

}  // namespace marlinth::session
