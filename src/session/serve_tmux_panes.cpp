#include "session/serve_tmux_panes.hpp"

#include <fmt/format.h>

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

// Body of "tmux-keys": ends when the pane's session is gone (its input
// channel closes) or the outer session is (its keys channel closes).
void forward_pane_keys(uint32_t pane, InputReceiver input, base::Sender<TmuxKeys> keys,
                       ProgramSender wake) {
  while (auto bytes = input.receive()) {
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
  if (!started)
    logging::logger(kSessionLog)
        ->warn("starting tmux pane %{}'s keys thread failed: {}", pane, started.error().chain());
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
  SessionState session(vt::VtTerminal(size, vt::TerminalOptions{}), std::move(pane_started));
  session.pane_closed = closed;
  return TmuxPaneSession{std::move(session), std::move(messages), std::move(closed)};
}

void serve_tmux_pane(TmuxHandover& tmux, uint32_t pane, base::TermSize size,
                     const ProgramSender& wake) {
  if (tmux.served.contains(pane)) return;
  auto log = logging::logger(kSessionLog);
  if (tmux.served.size() >= kMaxServedTmuxPanes) {
    log->warn("serving tmux pane %{} failed: {}", pane, "too many panes");
    return;
  }
  const ipc::SessionId id = ipc::draw_session_id();
  auto bound = bind_endpoint(id);
  if (!bound) {
    log->warn("serving tmux pane %{} failed: {}", pane, bound.error().chain());
    return;
  }
  const ipc::Endpoint endpoint = bound->endpoint;
  const ipc::SocketFile file = bound->listener.file();
  TmuxPaneSession built = start_tmux_keys(pane, size, tmux.keys_sender, wake);
  ServedTmuxPane served{built.messages, built.closed, id.value};
  auto started = start_detached(fmt::format("tmux-pane-{}", pane), [pane,
                                                                    session =
                                                                        std::move(built.session),
                                                                    bound = std::move(*bound),
                                                                    file]() mutable {
    auto ended = serve_session(std::move(session), std::move(bound.listener), bound.endpoint,
                               ServeLabels{fmt::format("tmux pane %{}", pane), std::nullopt});
    if (!ended)
      logging::logger(kSessionLog)->warn("serving a tmux pane ended: {}", ended.error().chain());
    ipc::remove_own_endpoint(bound.endpoint, file);
  });
  if (!started) {
    log->warn("starting tmux pane %{}'s thread failed: {}", pane, started.error().chain());
    ipc::remove_own_endpoint(endpoint, file);
    return;
  }
  log->debug("tmux pane %{} served as session {}", pane, ipc::format_session_id(id));
  tmux.served.emplace(pane, std::move(served));
}

}  // namespace marlinth::session
