#include "session/serve_loop.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "logging/log_setup.hpp"
#include "logging/stop_signals.hpp"
#include "session/bind_endpoint.hpp"
#include "session/client_connection.hpp"
#include "session/client_events.hpp"
#include "session/log_targets.hpp"
#include "session/request_handling.hpp"
#include "session/send_images.hpp"
#include "session/serve_blocks.hpp"
#include "session/serve_broadcasts.hpp"
#include "session/serve_replay.hpp"
#include "session/serve_state.hpp"
#include "session/update_pacing.hpp"
#include "session/update_queue.hpp"

namespace marlinth::session {

namespace {

// How often the end of the session looks whether the senders are done.
constexpr auto kSenderPoll = std::chrono::milliseconds(10);

using Duration = LoopClock::duration;

Duration time_left(LoopClock::time_point until, LoopClock::time_point now) {
  return until > now ? until - now : Duration::zero();
}

// The wait of the next step: until the endpoint check, a due replay frame, a
// paced update, the next try at a full client queue that holds images back,
// or handing memory back after a burst of output.
Duration turn_timeout(const ServeState& serve, LoopClock::time_point last_check) {
  const auto now = LoopClock::now();
  Duration timeout = time_left(last_check + kEndpointCheck, now);
  if (auto replay = replay_due(serve)) timeout = std::min(timeout, time_left(*replay, now));
  if (auto memory = serve.memory_return.due_at())
    timeout = std::min(timeout, time_left(*memory, now));
  if (auto paced = paced_update_due(serve, now))
    timeout = std::min(timeout, time_left(*paced, now));
  if (auto blocks = paced_blocks_due(serve, now))
    timeout = std::min(timeout, time_left(*blocks, now));
  if (images_waiting(serve.clients)) timeout = std::min<Duration>(timeout, kImageRetry);
  if (events_waiting(serve.clients) || updates_held(serve.clients))
    timeout = std::min<Duration>(timeout, kEventRetry);
  return timeout;
}

// A deleted socket file would leave the session unreachable: listen again on
// the same path. The old acceptor keeps its old listener.
void check_endpoint(const ipc::Endpoint& endpoint, const ipc::OpenConnections& open,
                    const LoopSender& loop, const ProgramSender& wake, const SharedSessionEnd& end,
                    const ipc::GateStop& stop) {
  if (ipc::is_socket(endpoint)) return;
  auto log = logging::logger(kServerLog);
  log->info("the endpoint {} disappeared; listening again", endpoint.path());
  auto listener = bind_again(endpoint);
  if (!listener) {
    log->warn("listening on {} again failed: {}", endpoint.path(), listener.error().chain());
    return;
  }
  if (auto started = start_acceptor(std::move(*listener), open, loop, wake, end, stop); !started)
    log->warn("starting an acceptor failed: {}", started.error().chain());
}

// Ends the session's acceptors however serving ends.
struct AcceptorsStop {
  ipc::GateStop gate;
  ~AcceptorsStop() { gate.stop(); }
};

// A stop signal ends the session as `SessionRequest::End` does, from no
// client (ID 0 is never given to one): the program is hung up, clients hear
// that it ended, and the endpoints go with the host. The loop stops waiting
// for tmux pane sessions to take their messages, so slow panes cannot hold it
// back. Should the loop not get there in time, the endpoints are removed and
// the process ends anyway.
[[nodiscard]] base::Status stop_on_signals(LoopSender loop, ProgramSender wake,
                                           std::shared_ptr<std::atomic<bool>> tmux_stopping) {
  return logging::start_stop_watch([loop = std::move(loop), wake = std::move(wake),
                                    tmux_stopping = std::move(tmux_stopping)](int signal) mutable {
    auto log = logging::logger(kServerLog);
    log->info("ending the session on signal {}", signal);
    tmux_stopping->store(true);
    (void)loop.send(
        loop_message::Request{ClientId{0}, ipc::session::request::End{}, LoopClock::now()});
    wake_loop(wake);
    std::this_thread::sleep_for(kStopGrace);
    log->warn("the session did not end within {}s of the signal; leaving now",
              std::chrono::duration_cast<std::chrono::seconds>(kStopGrace).count());
    release_all_endpoints();
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(1);
  });
}

std::optional<int32_t> exit_code(const ProgramExit& exit) {
  if (!exit.exited) return std::nullopt;
  return exit.code;
}

// A client whose hello was answered before the end hears it too: sends are
// refused from here on (a later connection's receiver then tells it), and
// the connections already queued join the table for the goodbye. Requests
// come too late to be carried out.
void admit_last_clients(ServeState& serve, LoopReceiver& messages) {
  messages.close();
  while (auto message = messages.try_receive()) {
    if (auto* connected = std::get_if<loop_message::Connected>(&*message)) {
      if (auto status = client_connected(serve, std::move(*connected)); !status)
        logging::logger(kServerLog)
            ->warn("telling a last client the end failed: {}", status.error().chain());
    } else if (const auto* gone = std::get_if<loop_message::Disconnected>(&*message)) {
      client_disconnected(serve, *gone);
    }
  }
}

// Tells every client the program's end, after the events still waiting for
// room, and waits, up to the deadline, for their senders to write it.
void say_goodbye(ClientTable& clients, std::optional<int32_t> code) {
  const auto deadline = LoopClock::now() + kFinalDeadline;
  std::vector<std::shared_ptr<const std::atomic<bool>>> senders;
  for (auto& [id, client] : clients) {
    flush_waiting_events(client, deadline);
    (void)offer_until(client.link.sender, ipc::session::event::Exited{code}, deadline);
    senders.push_back(client.link.finished);
  }
  clients.clear();  // closes the queues: each sender ends after what is queued
  while (LoopClock::now() < deadline &&
         std::ranges::any_of(senders, [](const auto& finished) { return !finished->load(); }))
    std::this_thread::sleep_for(kSenderPoll);
}

}  // namespace

std::string_view describe(ServeError error) {
  switch (error) {
    case ServeError::StartingThread:
      return "starting a thread failed";
  }
  return "serving failed";
}

base::Result<std::optional<int32_t>> serve_session(SessionState session, ipc::Listener listener,
                                                   const ipc::Endpoint& endpoint,
                                                   ServeLabels labels) {
  auto [loop_sender, loop_receiver] = base::unbounded_channel<LoopMessage>();
  auto open = std::make_shared<ipc::OpenCounts>();
  auto end = std::make_shared<SessionEnd>();
  // Every acceptor of the session ends with it: a tmux pane's session ends
  // while its host goes on.
  auto made = ipc::GateStop::make();
  if (!made)
    return std::unexpected(
        base::Error(ServeError::StartingThread).because(made.error().to_error()));
  const AcceptorsStop stop{std::move(*made)};
  if (auto started = start_acceptor(std::move(listener), open, loop_sender, session.wake_sender,
                                    end, stop.gate);
      !started)
    return std::unexpected(base::Error(ServeError::StartingThread).because(started.error()));
  // The host's own session takes the stop signals; a tmux pane's ends with it.
  if (session.program)
    if (auto watching = stop_on_signals(loop_sender, session.wake_sender, session.tmux.stopping);
        !watching)
      return std::unexpected(base::Error(ServeError::StartingThread).because(watching.error()));

  ServeState serve(session, {static_cast<uint32_t>(::getpid()), std::move(labels.program)},
                   std::move(labels.from));
  serve.latency = LatencyTracker::from_environment();
  auto last_check = LoopClock::now();
  for (;;) {
    auto changed = session_step(session, turn_timeout(serve, last_check));
    if (!changed) return std::unexpected(base::Error(SessionError::Io).because(changed.error()));
    note_output(serve, session.output_bytes, LoopClock::now());
    serve.memory_return.note_output(session.output_bytes, LoopClock::now());
    if (*changed) {
      mark_all_changed(serve.clients);
      serve.replay_pending = true;
    }
    if (serve.latency && session.first_output) {
      serve.latency->answer(session.first_output->first, session.first_output->second);
      session.first_output.reset();
    }
    // The oldest events first: answers and broadcasts of this turn go
    // behind those still waiting for room.
    offer_waiting_events(serve.clients, LoopClock::now());
    if (auto handled = handle_loop_messages(serve, loop_receiver); !handled)
      return std::unexpected(base::Error(ServeError::StartingThread).because(handled.error()));
    if (LoopClock::now() - last_check >= kEndpointCheck) {
      last_check = LoopClock::now();
      check_endpoint(endpoint, open, loop_sender, session.wake_sender, end, stop.gate);
    }
    serve.memory_return.return_when_due(LoopClock::now(), session.output_buffers.get());
    // Made after the last change to the terminal this turn.
    LiveUpdates live(session);
    push_replay(serve, live);
    const FoldState folds = take_fold_change(serve);
    const bool final_turn = session.output_ended && session.exit.has_value();
    broadcast_changes(serve, final_turn);
    send_fold_state(serve, folds);
    FinalDeadline deadline;
    if (final_turn) deadline = LoopClock::now() + kFinalDeadline;
    // A synchronized update holds the screen back until it is complete.
    if (updates_due(serve, deadline) && (final_turn || !session.terminal.tick_deadline())) {
      const bool queued = queue_updates(serve, folds, live, deadline);
      if (queued && serve.latency) serve.latency->write_report(LoopClock::now());
    }
    if (final_turn) break;
  }
  const auto code = exit_code(*session.exit);
  end->set(code);
  admit_last_clients(serve, loop_receiver);
  say_goodbye(serve.clients, code);
  return code;
}

}  // namespace marlinth::session
