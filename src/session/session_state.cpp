#include "session/session_state.hpp"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <span>
#include <thread>
#include <utility>
#include <variant>

#include "logging/log_setup.hpp"
#include "session/agent_watch.hpp"
#include "session/log_targets.hpp"
#include "session/serve_broadcasts.hpp"
#include "session/tmux_handover.hpp"

namespace marlinth::session {
namespace {

// The first reads are logged to show how a session started; later ones
// would flood the log.
constexpr uint64_t kLoggedReads = 60;
// How often a failed start of the exit watcher is retried at most.
constexpr auto kExitWatchRetry = std::chrono::milliseconds(10);

std::atomic<uint64_t> reads_logged{0};

using TimePoint = SessionClock::time_point;

// now + d without leaving the clock's range.
TimePoint saturating_add(TimePoint now, SessionClock::duration d) {
  if (d > TimePoint::max() - now) return TimePoint::max();
  return now + d;
}

void consider(TimePoint& deadline, std::optional<TimePoint> candidate) {
  if (candidate && *candidate < deadline) deadline = *candidate;
}

// Takes one message with the wait, then what is already queued, up to the
// per-step limit.
bool read_output(SessionState& state, TimePoint deadline, vt::FeedOutput& out) {
  bool changed = false;
  for (size_t taken = 0; taken < kMessagesPerStep; ++taken) {
    auto message = taken == 0 ? state.program_receiver.receive_until(deadline)
                              : state.program_receiver.try_receive();
    if (!message) {
      if (message.error() == base::ChannelError::Closed) state.output_ended = true;
      break;
    }
    changed |= take_program_output(state, std::move(*message), out);
  }
  return changed;
}

// The output start a shell without its own marks would have sent: the line
// below where Enter was typed.
std::optional<vt::PlacedMark> guessed_output_start(SessionState& state) {
  auto line = std::exchange(state.blocks.pending_output_start, std::nullopt);
  if (!line) return std::nullopt;
  return vt::PlacedMark{core::mark::Prompt{core::prompt_kind::OutputStart{}, {}}, *line, 0, false};
}

bool is_output_start(const vt::PlacedMark& placed) {
  const auto* prompt = std::get_if<core::mark::Prompt>(&placed.mark);
  return prompt && std::holds_alternative<core::prompt_kind::OutputStart>(prompt->kind);
}

// The kept marks are for looking at which marks came, not at their payloads:
// a huge reported command or folder is cut, so that a program's marks cannot
// make the kept list hold a thousand times megabytes.
void cut_kept_payload(vt::PlacedMark& kept) {
  if (auto* prompt = std::get_if<core::mark::Prompt>(&kept.mark)) {
    for (std::string& param : prompt->params)
      if (param.size() > kMaxCommandBytes) param = std::string(cut_utf8(param, kMaxCommandBytes));
  } else if (auto* folder = std::get_if<core::mark::WorkingDirectory>(&kept.mark)) {
    if (folder->url.size() > kMaxFolderBytes)
      folder->url = std::string(cut_utf8(folder->url, kMaxFolderBytes));
  }
}

// Acts on the marks in order, then, where marks are kept, keeps the newest
// of them (moved out of `placed`, which the caller clears).
void handle_marks(SessionState& state, std::vector<vt::PlacedMark>& placed) {
  const auto guessed = guessed_output_start(state);
  // A shell that marks output itself needs no more guessing.
  if (std::ranges::any_of(placed, is_output_start)) state.guess_output_start = false;
  if (placed.empty() && !guessed) return;
  MarkEffects effects;
  const uint64_t now_ms = notification_time();
  const uint16_t cols = state.terminal.size().cols;
  const uint16_t last_column = cols > 0 ? cols - 1 : 0;
  const size_t max_blocks = kept_lines(state.terminal);
  auto to_blocks = [&](const vt::PlacedMark& placed_mark) {
    apply_mark_to_blocks(state.blocks, placed_mark, state.working_directory, now_ms, last_column,
                         state.terminal);
    // Marks that end blocks without a new line between them (C and D over
    // and over) would otherwise pile up blocks that never scroll out.
    if (state.blocks.blocks.size() > max_blocks) drop_scrolled_out(state);
  };
  if (guessed) to_blocks(*guessed);
  if (guessed) note_problem_marks(state.problems, std::span(&*guessed, 1));
  note_problem_marks(state.problems, placed);
  for (const auto& placed_mark : placed) {
    if (const auto* folder = std::get_if<core::mark::WorkingDirectory>(&placed_mark.mark))
      state.working_directory = folder->url;
    apply_status_mark(state.status, placed_mark.mark, effects);
    to_blocks(placed_mark);
  }
  if (!placed.empty()) {
    const std::string answers = std::move(effects.answers);
    finish_status_marks(state.status, std::move(effects), now_ms);
    if (!answers.empty()) write_answer(state, answers);
  }
  if (!state.marks) return;
  // A flood of marks in one step: only the newest can stay, so only those are kept.
  const auto kept = static_cast<std::ptrdiff_t>(std::min(placed.size(), kKeptMarks));
  for (auto it = placed.end() - kept; it != placed.end(); ++it) {
    cut_kept_payload(*it);
    state.marks->push(std::move(*it));
  }
}

// The terminal's answers, then the marks' own answers: the order the
// sequences came in.
void take_marks(SessionState& state, vt::FeedOutput& out) {
  if (!out.replies.empty()) write_answer(state, out.replies);
  out.replies.clear();
  if (out.status_answers != 0 && state.program && echoes_controls_raw(*state.program))
    state.terminal.expect_echoed_queries(out.status_answers);
  out.status_answers = 0;
  handle_marks(state, out.placed_marks);
  out.placed_marks.clear();
}

}  // namespace

// Program output in batches of marks: a flood of short reports (a progress
// report is 12 bytes) would otherwise pile up by the ten thousand in one step.
void feed_output(SessionState& state, std::string_view bytes, vt::FeedOutput& out) {
  auto rest = std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  while (!rest.empty() || state.terminal.releasing()) {
    rest = rest.subspan(state.terminal.feed_until_marks(rest, out, kMarksPerBatch));
    if (out.placed_marks.size() >= kMarksPerBatch) take_marks(state, out);
  }
}

namespace {

// A notifying trigger's match becomes a notification, unless the same trigger
// notified too recently: that match is only logged.
void take_trigger_notices(StatusState& status, std::span<const vt::TriggerNotice> notices) {
  const auto now = StatusClock::now();
  for (const auto& notice : notices) {
    if (!trigger_notice(status, notice.name, notice.text, now))
      logging::logger(kSessionLog)
          ->debug("trigger {} matched again too soon: {}", notice.name, notice.text);
  }
}

// Stores the program's end once it has come; the only step failure.
// A tmux pane's session has no program: the pane's end is its exit.
[[nodiscard]] base::Status check_exit(SessionState& state) {
  if (state.exit) return {};
  std::optional<ProgramExit> ended;
  if (state.program) {
    auto waited = try_wait_program(*state.program);
    if (!waited) return std::unexpected(waited.error());
    ended = *waited;
  } else if (state.pane_closed && state.pane_closed->load()) {
    ended = ProgramExit{.exited = true, .code = 0};
  }
  if (ended) {
    state.exit = *ended;
    program_ended(state.status);
  }
  return {};
}

void start_exit_watch(SessionState& state, SessionClock::duration wait_limit) {
  if (state.exit || !state.output_ended || state.exit_watch_started) return;
  auto watching = watch_program_exit(state.program, state.wake_sender);
  if (watching) {
    state.exit_watch_started = true;
    return;
  }
  logging::logger(kSessionLog)
      ->warn("watching for the program's end failed: {}", watching.error().chain());
  std::this_thread::sleep_for(std::min<SessionClock::duration>(wait_limit, kExitWatchRetry));
}

}  // namespace

uint64_t oldest_normal_line(const vt::VtTerminal& terminal) {
  const auto& grid = terminal.engine().normal_grid();
  const uint64_t top = grid.top_line().value;
  return top - std::min<uint64_t>(top, grid.history());
}

size_t kept_lines(const vt::VtTerminal& terminal) {
  const auto& grid = terminal.engine().normal_grid();
  return grid.history_limit() + static_cast<size_t>(std::max(grid.rows().value, 1));
}

void drop_scrolled_out(SessionState& state) {
  const uint64_t oldest = oldest_normal_line(state.terminal);
  drop_highlights_above(state.highlights, oldest);
  drop_old_blocks(state.blocks, oldest, state.terminal.engine().normal_grid().top_line().value,
                  kept_lines(state.terminal));
}

void resize_with_anchors(SessionState& state, base::TermSize size) {
  // The redraw a resize brings is not an agent at work.
  note_input(state.status, StatusClock::now());
  std::vector<vt::Anchor> anchors = block_anchors(state.blocks);
  const std::size_t block_count = anchors.size();
  std::ranges::copy(problem_anchors(state.problems), std::back_inserter(anchors));
  state.terminal.resize(size, anchors);
  const auto moved = std::span(anchors);
  write_back_anchors(state.blocks, moved.first(block_count));
  set_problem_anchors(state.problems, moved.subspan(block_count));
}

SessionState::SessionState(vt::VtTerminal terminal_in, StartedSession started)
    : input_sender(std::move(started.input_sender)),
      program_receiver(std::move(started.program_receiver)),
      wake_sender(std::move(started.wake_sender)),
      shell_paths(std::move(started.shell_paths)),
      terminal(std::move(terminal_in)),
      problems(pane_problems(std::move(started.problems_sender))),
      shell_id(std::move(started.shell_id)),
      program(std::move(started.program)),
      guess_output_start(started.guess_output_start) {}

bool take_program_output(SessionState& state, ProgramMessage message, vt::FeedOutput& out) {
  auto log = logging::logger(kSessionLog);
  if (auto* output = std::get_if<program_message::Output>(&message)) {
    if (!state.first_output) state.first_output = {{output->read_at, SessionClock::now()}};
    if (reads_logged.fetch_add(1, std::memory_order_relaxed) < kLoggedReads)
      log->debug("read {} bytes from the program", output->bytes.size());
    if (state.program)
      take_tmux_output(state, output->bytes, out);
    else
      feed_output(state, output->bytes, out);
    state.output_bytes += output->bytes.size();
    if (output->recycle) {
      if (state.output_buffers != output->recycle) state.output_buffers = output->recycle;
      output->recycle->give(std::move(output->bytes));
    }
    return true;
  }
  if (auto* resize = std::get_if<program_message::Resize>(&message)) {
    resize_with_anchors(state, base::bounded(resize->size));
    return true;
  }
  if (std::holds_alternative<program_message::End>(message)) {
    state.output_ended = true;
  } else if (auto* failed = std::get_if<program_message::Failed>(&message)) {
    log->warn("reading from the terminal failed: {}", failed->error.chain());
    state.output_ended = true;
  } else {
    return false;
  }
  // No piece comes to finish a sequence begun at the end: clients see the
  // screen with those bytes too.
  return feed_held_output(state, out);
}

base::Result<bool> session_step(SessionState& state, SessionClock::duration wait_limit) {
  vt::FeedOutput out;
  // The placed marks' list keeps its room (a batch of marks at most) from
  // one step to the next: a flood of marks grew it anew every step.
  std::swap(out.placed_marks, state.placed_marks_room);
  bool changed = false;
  state.output_bytes = 0;
  TimePoint now = SessionClock::now();
  std::optional<TimePoint> kill_deadline;
  if (state.hung_up_at) kill_deadline = saturating_add(*state.hung_up_at, kHangUpGrace);
  drain_tmux_keys(state, out);

  // Without a watcher nothing would wake the wait once output has ended, so
  // the step comes straight back to start one.
  if (!state.output_ended || state.exit_watch_started) {
    TimePoint deadline = saturating_add(now, wait_limit);
    consider(deadline, state.terminal.tick_deadline());
    consider(deadline, state.terminal.image_file_deadline());
    consider(deadline, kill_deadline);
    consider(deadline, core::agent_deadline(state.status.agent_guess));
    consider(deadline, problems_deadline(state.problems));
    consider(deadline, tmux_check_deadline(state));
    changed |= read_output(state, deadline, out);
    drain_tmux_keys(state, out);
  }
  changed |= check_tmux_still_running(state, out);
  release_input_after_tmux(state);

  if (auto tick = state.terminal.tick_deadline(); tick && *tick <= SessionClock::now())
    state.terminal.tick(out);
  // A file the program stopped writing shows as the bytes it was.
  if (auto held = state.terminal.image_file_deadline(); held && *held <= SessionClock::now()) {
    state.terminal.image_file_timeout(out, kMarksPerBatch);
    feed_output(state, {}, out);
    changed = true;
  }
  std::move(out.clipboard_requests.begin(), out.clipboard_requests.end(),
            std::back_inserter(state.clipboard_requests));
  take_marks(state, out);
  std::swap(out.placed_marks, state.placed_marks_room);
  watch_agent(state, changed, out.title_changed);
  if (out.bell) ring_bell(state.status);
  drop_cleared_problems(state.problems, out.cleared_lines);
  take_trigger_output(state, out);
  note_problem_output(state.problems, changed);
  if (changed) drop_scrolled_out(state);
  collect_problems(state.problems, state.terminal, state.blocks, state.working_directory,
                   [&state](const std::string& folder) {
                     return working_directory_event(state, folder).host_path;
                   });

  if (kill_deadline && *kill_deadline <= SessionClock::now()) {
    force_end_program(state);
    state.output_ended = true;
  }
  if (auto status = check_exit(state); !status) return std::unexpected(status.error());
  start_exit_watch(state, wait_limit);
  return changed;
}

void take_trigger_output(SessionState& state, const vt::FeedOutput& out) {
  take_trigger_output(state.highlights, out);
  take_trigger_notices(state.status, out.trigger_notices);
}

InputQueued write_input(SessionState& state, std::string_view bytes) {
  if (state.tmux.control || hold_input_from_tmux(state, bytes)) return InputQueued::Yes;
  const auto& engine = state.terminal.engine();
  // Enter at a command line, from a shell that marks no output start: the
  // output will begin on the next line.
  if (state.guess_output_start && bytes.find('\r') != std::string_view::npos &&
      state.blocks.current && state.blocks.current->command_start && !engine.alternate_screen())
    state.blocks.pending_output_start =
        engine.normal_grid().top_line().value +
        static_cast<uint64_t>(std::max(engine.cursor().row.value, 0)) + 1;
  return state.input_sender.type(std::string(bytes));
}

void write_answer(SessionState& state, std::string_view bytes) {
  // tmux answers its panes' queries itself: a second answer would reach the
  // pane's program as typed input.
  if (state.pane_closed) return;
  const AnswersDropped dropped = state.input_sender.answer(std::string(bytes));
  if (dropped.first)
    logging::logger(kSessionLog)
        ->warn(
            "the program isn't reading its input: terminal answers beyond {} KiB are dropped, "
            "oldest first",
            kWaitingAnswersLimit / 1024);
}

base::Status wait_quiet(SessionState& state, SessionClock::duration idle,
                        SessionClock::duration timeout) {
  TimePoint overall = saturating_add(SessionClock::now(), timeout);
  while (true) {
    TimePoint quiet = std::min(overall, saturating_add(SessionClock::now(), idle));
    while (true) {
      if (state.exit && state.output_ended) return {};
      TimePoint now = SessionClock::now();
      if (now >= quiet) return {};
      auto changed = session_step(state, quiet - now);
      if (!changed) return std::unexpected(changed.error());
      if (*changed) break;
    }
  }
}

void end_program(SessionState& state) {
  if (state.hung_up_at || !state.program) return;
  state.hung_up_at = SessionClock::now();
  state.kill_done = false;
  if (state.exit) return;
  auto running = try_wait_program(*state.program);
  if (!running || *running) return;
  if (auto status = hang_up(*state.program); !status) {
    logging::logger(kSessionLog)
        ->warn("hanging up the program failed: {}; ending it", status.error().chain());
    force_end_program(state);
  }
}

void force_end_program(SessionState& state) {
  if (!state.hung_up_at || state.kill_done || !state.program) return;
  state.kill_done = true;
  if (state.exit) return;
  auto running = try_wait_program(*state.program);
  if (!running || *running) return;
  if (auto status = kill_program(*state.program); !status)
    logging::logger(kSessionLog)->warn("ending the program failed: {}", status.error().chain());
}

namespace {

uint32_t secret_input_modes(const SessionState& state) {
  return state.program && reads_secret(*state.program) ? core::mode::kNoEcho : 0;
}

void flag_secret_input(const SessionState& state, core::Screen& screen) {
  screen.modes |= secret_input_modes(state);
}

}  // namespace

core::Screen session_screen(const SessionState& state, uint32_t offset) {
  core::Screen screen = state.terminal.snapshot_at(offset);
  flag_secret_input(state, screen);
  return screen;
}

core::ScreenRef session_live_screen(SessionState& state) {
  return state.terminal.live_snapshot(secret_input_modes(state));
}

core::Screen session_folded_screen(const SessionState& state, const FoldedView& view,
                                   std::span<const core::LineRange> folds) {
  core::Screen screen = state.terminal.snapshot_lines(view.lines, view.scrollable, view.below,
                                                      {folds.begin(), folds.end()});
  flag_secret_input(state, screen);
  return screen;
}

BufferBounds buffer_bounds(const SessionState& state) {
  const auto& grid = state.terminal.engine().normal_grid();
  return {oldest_normal_line(state.terminal),
          grid.top_line().value + static_cast<uint64_t>(std::max(grid.rows().value, 1)) - 1};
}

}  // namespace marlinth::session
