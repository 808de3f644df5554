/*
 * Moves a session between plain terminal output and tmux's control mode. Program bytes enter
 * through `take_tmux_output`: outside control mode they are scanned for the start sequence and fed
 * to the terminal, inside it they go to the tmux client, and `apply_tmux_outputs` carries out what
 * that asks for. The shared state is `state.tmux`: `control` is set during control mode,
 * `held_input` while typed input waits after its end, and `carry` keeps the possible beginning of
 * a start sequence. Control mode ends through the client's own `Ended` or through
 * `check_tmux_still_running`.
 */
#include "session/tmux_handover.hpp"

#include <string>
#include <utility>

#include "logging/log_setup.hpp"
#include "session/log_targets.hpp"
#include "session/serve_tmux_panes.hpp"

namespace marlinth::session {

namespace {

bool foreground_runs_tmux(const SessionState& state) {
  if (!state.program) return false;
  const auto foreground = foreground_process(*state.program);
  return foreground && runs_tmux(foreground->name);
}

// A pane's size in cells, with the cell size of the session's own terminal.
base::TermSize pane_size(const SessionState& state, uint16_t cols, uint16_t rows) {
  const base::TermSize outer = state.terminal.size();
  return {rows, cols, outer.cell_width, outer.cell_height};
}

// A message the pane session can no longer take (it has gone) is dropped.
void send_to_pane(SessionState& state, uint32_t pane, ProgramMessage message) {
  const auto served = state.tmux.served.find(pane);
  if (served == state.tmux.served.end()) return;
  send_to_served_pane(served->second, std::move(message));
}

// `bytes` must not point into `control`, which is destroyed before they reach the terminal. Input
// is held from here on; the first holder check is due at once, and `hold_until` limits the wait.
void end_control_mode(SessionState& state, std::string_view bytes, vt::FeedOutput& out) {
  logging::logger(kSessionLog)->info("tmux control mode ended");
  TmuxHandover& tmux = state.tmux;
  for (auto& [pane, served] : tmux.served) close_served_pane(served);
  tmux.served.clear();
  tmux.control.reset();
  tmux.changed = true;
  const auto now = SessionClock::now();
  tmux.held_input.emplace();
  tmux.hold_until = now + kTmuxLetGo;
  tmux.next_holder_check = now;
  feed_output(state, bytes, out);
}

void begin_control_mode(SessionState& state, std::string_view rest, vt::FeedOutput& out) {
  logging::logger(kSessionLog)->info("tmux control mode began");
  auto [control, opening] = tmux::subscribe_pane_commands();
  state.tmux.control = std::move(control);
  state.tmux.held_input.reset();
  state.tmux.changed = true;
  state.tmux.next_foreground_check = SessionClock::now() + kTmuxForegroundCheck;
  apply_tmux_outputs(state, std::move(opening), out);
  // Applying the opening outputs may already have ended control mode and cleared `control`.
  if (state.tmux.control)
    apply_tmux_outputs(state, tmux::feed_tmux_output(*state.tmux.control, rest), out);
}

// Feeds `text` to the terminal up to a start sequence that tmux wrote, which
// begins control mode; a trailing part that may begin one is kept back.
void scan_for_control_start(SessionState& state, std::string_view text, vt::FeedOutput& out) {
  constexpr size_t kStartBytes = tmux::kTmuxControlStart.size();
  for (;;) {
    const tmux::ControlStart start = tmux::find_tmux_control_start(text);
    if (const auto* partial = std::get_if<tmux::ControlStartPartial>(&start)) {
      // "ls" followed by ESC "P1" feeds "ls" and carries 3 bytes; with nothing to keep, the carry
      // is empty and all the text is fed.
      std::string kept(text.substr(text.size() - partial->kept));
      feed_output(state, text.substr(0, text.size() - partial->kept), out);
      state.tmux.carry = std::move(kept);
      return;
    }
    const size_t index = std::get<tmux::ControlStartFound>(start).index;
    if (foreground_runs_tmux(state)) {
      feed_output(state, text.substr(0, index), out);
      begin_control_mode(state, text.substr(index + kStartBytes), out);
      return;
    }
    // Some other program printed the sequence (a file shown with cat): text.
    feed_output(state, text.substr(0, index + kStartBytes), out);
    text.remove_prefix(index + kStartBytes);
  }
}

}  // namespace

// Matches by prefix, so a name with more behind "tmux" counts too. ssh counts because a tmux on a
// remote host shows only ssh as the local foreground process.
bool runs_tmux(std::string_view foreground_name) {
  return foreground_name.starts_with("tmux") || foreground_name.starts_with("ssh");
}

void take_tmux_output(SessionState& state, std::string_view bytes, vt::FeedOutput& out) {
  TmuxHandover& tmux = state.tmux;
  if (tmux.control) {
    // Once the host is stopping, reading what tmux still writes for its
    // panes would only hold the end back.
    if (!tmux.stopping->load())
      apply_tmux_outputs(state, tmux::feed_tmux_output(*tmux.control, bytes), out);
    return;
  }
  if (tmux.carry.empty()) {
    scan_for_control_start(state, bytes, out);
    return;
  }
  // The carry is emptied before the scan, which may fill it again. Joining lets a sequence split
  // over two reads be found: ESC "P10" and then "00p".
  std::string joined = std::exchange(tmux.carry, {});
  joined.append(bytes);
  scan_for_control_start(state, joined, out);
}

bool feed_held_output(SessionState& state, vt::FeedOutput& out) {
  if (state.tmux.carry.empty()) return false;
  const std::string held = std::exchange(state.tmux.carry, {});
  feed_output(state, held, out);
  return true;
}

// Works in order and stops at `Ended`: what follows it is dropped, since the control it belonged
// to is gone. Callers have to look at `control` again afterwards.
void apply_tmux_outputs(SessionState& state, tmux::TmuxOutputs outputs, vt::FeedOutput& out) {
  for (auto& output : outputs) {
    if (auto* command = std::get_if<tmux::tmux_output::Command>(&output)) {
      command->text.push_back('\n');
      (void)state.input_sender.type(std::move(command->text));
    } else if (const auto* pane = std::get_if<tmux::tmux_output::NewPane>(&output)) {
      serve_tmux_pane(state.tmux, pane->pane, pane_size(state, pane->cols, pane->rows),
                      state.wake_sender);
    } else if (auto* data = std::get_if<tmux::tmux_output::Output>(&output)) {
      send_to_pane(state, data->pane,
                   program_message::Output{std::move(data->data), SessionClock::now(), nullptr});
    } else if (const auto* resize = std::get_if<tmux::tmux_output::Resize>(&output)) {
      resize_tmux_pane(state.tmux, resize->pane, pane_size(state, resize->cols, resize->rows));
    } else if (const auto* closed = std::get_if<tmux::tmux_output::PaneClosed>(&output)) {
      if (auto served = state.tmux.served.extract(closed->pane)) close_served_pane(served.mapped());
    } else if (std::holds_alternative<tmux::tmux_output::Changed>(output)) {
      state.tmux.changed = true;
    } else if (auto* ended = std::get_if<tmux::tmux_output::Ended>(&output)) {
      end_control_mode(state, ended->bytes, out);
      return;
    }
  }
}

void drain_tmux_keys(SessionState& state, vt::FeedOutput& out) {
  while (auto keys = state.tmux.keys.try_receive()) {
    // Tested per message, as the one before may have ended control mode; keys still queued are
    // then discarded.
    if (!state.tmux.control) continue;
    apply_tmux_outputs(state, tmux::send_tmux_keys(*state.tmux.control, keys->first, keys->second),
                       out);
  }
}

void run_tmux_action(SessionState& state, const ipc::session::TmuxAction& action) {
  if (!state.tmux.control) return;
  vt::FeedOutput unused;
  apply_tmux_outputs(state, tmux::tmux_command(*state.tmux.control, action), unused);
}

std::optional<SessionClock::time_point> tmux_check_deadline(const SessionState& state) {
  if (state.tmux.control) return state.tmux.next_foreground_check;
  if (state.tmux.held_input) return state.tmux.next_holder_check;
  return std::nullopt;
}

// True means the bytes were taken and wait, in order, for `release_input_after_tmux`; on false the
// caller still has to deliver them.
bool hold_input_from_tmux(SessionState& state, std::string_view bytes) {
  if (!state.tmux.held_input) return false;
  state.tmux.held_input->append(bytes);
  return true;
}

void release_input_after_tmux(SessionState& state) {
  TmuxHandover& tmux = state.tmux;
  if (!tmux.held_input) return;
  const auto now = SessionClock::now();
  if (now < tmux.next_holder_check) return;
  // Input stays held only while all of these are true. A missing program, ended output, the time
  // limit, tmux or ssh in the foreground, or a terminal tmux no longer holds is each enough to
  // release it.
  if (state.program && !state.output_ended && now < tmux.hold_until &&
      !foreground_runs_tmux(state) && tmux_holds_terminal(*state.program)) {
    tmux.next_holder_check = now + kTmuxHolderCheck;
    return;
  }
  std::string held = std::move(*tmux.held_input);
  tmux.held_input.reset();
  if (!held.empty()) (void)state.input_sender.type(std::move(held));
}

// True only when this call ended control mode. Once the output has ended, neither the timer nor
// the foreground check can put that off.
bool check_tmux_still_running(SessionState& state, vt::FeedOutput& out) {
  TmuxHandover& tmux = state.tmux;
  if (!tmux.control) return false;
  if (!state.output_ended) {
    const auto now = SessionClock::now();
    if (now < tmux.next_foreground_check) return false;
    tmux.next_foreground_check = now + kTmuxForegroundCheck;
    if (foreground_runs_tmux(state)) return false;
  }
  // What the stream held back is the shell's again; a half-read reply is dropped.
  const std::string held = std::move(tmux.control->parser.pending);
  end_control_mode(state, held, out);
  return true;
}

TmuxHandover::TmuxHandover() : TmuxHandover(base::unbounded_channel<TmuxKeys>()) {}

TmuxHandover::TmuxHandover(std::pair<base::Sender<TmuxKeys>, base::Receiver<TmuxKeys>> channel)
    : keys_sender(std::move(channel.first)), keys(std::move(channel.second)) {}

TmuxHandover::~TmuxHandover() {
  for (auto& [pane, pane_served] : served) close_served_pane(pane_served);
}

// Waits in slices so that a full queue cannot keep the caller long after the host begins to stop.
// A timed-out send hands the message back for the next try; any other failure drops it. Once the
// host is stopping, a single try without waiting remains.
void send_to_served_pane(ServedTmuxPane& pane, ProgramMessage message) {
  while (!pane.host_stopping->load()) {
    auto sent = pane.messages.send_until(std::move(message), SessionClock::now() + kPaneSendSlice);
    if (sent || sent.error().reason != base::ChannelError::TimedOut) return;
    message = std::move(sent.error().value);
  }
  (void)pane.messages.try_send(std::move(message));
}

// The flag is set first, so the pane is marked closed even when the end message cannot be queued.
void close_served_pane(ServedTmuxPane& pane) {
  pane.closed->store(true);
  send_to_served_pane(pane, program_message::End{});
}

}  // namespace marlinth::session
