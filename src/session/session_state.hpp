#pragma once
// The session: everything known about the program and its terminal, in one
// record owned by one thread (the serve loop's, or `dump`'s main thread).
//
// The pty-reader and the exit watcher reach it only through the program
// channel; input leaves only through the pty-writer's queue. `session_step`
// is the one place program output enters the terminal: it feeds what has
// arrived, writes the terminal's answers back, records marks and clipboard
// requests, and watches the program's end. Lists the serve loop publishes to
// clients are left here for it to take and clear.
//
// The program's life: running; output ended (`output_ended`); exit watcher
// running (`exit_watch_started`); ended (`exit` set). Independently, a hang-up
// (`hung_up_at`) becomes a kill (`kill_done`) `kHangUpGrace` later when the
// program runs on.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "core/screen.hpp"
#include "core/screen_update.hpp"
#include "session/blocks.hpp"
#include "session/fold_view.hpp"
#include "session/highlights.hpp"
#include "session/kept_marks.hpp"
#include "session/problem_collection.hpp"
#include "session/program_io.hpp"
#include "session/pty.hpp"
#include "session/start_program.hpp"
#include "session/status_state.hpp"
#include "session/tmux_handover_state.hpp"
#include "shells/shell_paths.hpp"
#include "vt/feed_output.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::session {

// Marks the terminal gathers before the session takes them: a batch stays
// in the cache and its memory is reused, where a step's worth of marks could
// be tens of megabytes.
inline constexpr size_t kMarksPerBatch = 256;
// Output messages taken per step, so that a program writing without pause
// cannot starve client requests and broadcasts.
inline constexpr size_t kMessagesPerStep = 17;

using SessionClock = std::chrono::steady_clock;

struct SessionState {
  SessionState(vt::VtTerminal terminal, StartedSession started);
  SessionState(SessionState&&) = default;

  InputSender input_sender;
  ProgramReceiver program_receiver;
  ProgramSender wake_sender;  // cloned for the exit watcher
  shells::ShellPaths shell_paths;
  vt::VtTerminal terminal;
  // The newest marks, kept only for `dump --marks`: nothing reads them in a
  // serving host.
  std::optional<KeptMarks> marks;
  std::vector<vt::ClipboardRequest> clipboard_requests;
  SessionHighlights highlights;
  SessionBlocks blocks;   // command blocks, labels and folds
  PaneProblems problems;  // per command, found on the thread "problems"
  std::optional<std::string> working_directory;
  StatusState status;  // statuses, agent guess, progress, notifications
  std::optional<std::string> shell_id;
  std::optional<ProgramHandle> program;
  std::optional<ProgramExit> exit;
  std::optional<SessionClock::time_point> hung_up_at;
  bool kill_done = false;
  // Read time of the first output chunk since the serve loop last looked,
  // and when the step took it.
  std::optional<std::pair<SessionClock::time_point, SessionClock::time_point>> first_output;
  size_t output_bytes = 0;  // program output the last step fed
  // Where the pty reader keeps its spare output buffers, once output came.
  std::shared_ptr<BufferPool> output_buffers;
  bool output_ended = false;
  bool exit_watch_started = false;
  bool guess_output_start = false;
  TmuxHandover tmux;  // tmux control mode (tmux_handover.hpp)
  // Only in a tmux pane's session, which has no program: set once the pane is
  // gone, and then taken as its program's end with exit code 0.
  std::shared_ptr<std::atomic<bool>> pane_closed;
  // Room for the next step's placed marks, kept empty between steps.
  std::vector<vt::PlacedMark> placed_marks_room;
};

// Runs one step, waiting at most `wait_limit` for output. True when the
// terminal's content changed; an error only when asking whether the program
// has ended failed.
[[nodiscard]] base::Result<bool> session_step(SessionState& state,
                                              SessionClock::duration wait_limit);

// Program output for the terminal, with what the terminal reports taken in
// batches.
void feed_output(SessionState& state, std::string_view bytes, vt::FeedOutput& out);

// Feeds one program message; true when the terminal took output.
bool take_program_output(SessionState& state, ProgramMessage message, vt::FeedOutput& out);

// Resizes the terminal; block positions and problem lines move with the
// reflowed text.
void resize_with_anchors(SessionState& state, base::TermSize size);

// The oldest line the normal grid keeps, and the most blocks worth keeping:
// one per line it can hold.
uint64_t oldest_normal_line(const vt::VtTerminal& terminal);
size_t kept_lines(const vt::VtTerminal& terminal);
// Blocks whose lines left the buffer go, with their labels and folds, and so
// do highlights there.
void drop_scrolled_out(SessionState& state);

// Typed input for the program (keys, text, pastes, mouse and focus reports):
// queued whole, or refused whole when it does not fit (program_input.hpp).
// After the program has ended, and while tmux control mode runs (input then
// goes through tmux), it goes nowhere.
InputQueued write_input(SessionState& state, std::string_view bytes);
// A terminal answer for the program (none in a tmux pane's session, where
// tmux answers): beyond the answers' bound the oldest
// waiting ones are dropped, with one log line each time that starts.
void write_answer(SessionState& state, std::string_view bytes);

// Runs steps until the terminal has not changed for `idle`, `timeout` has
// passed, or the program and its output have both ended. Durations too large
// for the clock are treated as waiting for ever (within the clock's range).
[[nodiscard]] base::Status wait_quiet(SessionState& state, SessionClock::duration idle,
                                      SessionClock::duration timeout);

// What the triggers and erasures of one feed mean for the kept highlights.
void take_trigger_output(SessionState& state, const vt::FeedOutput& out);

// Hangs the program up; the step kills it `kHangUpGrace` later if it runs on.
void end_program(SessionState& state);
void force_end_program(SessionState& state);

// The terminal `offset` lines above its live screen (0: the screen itself),
// with `core::mode::kNoEcho` while the program reads a line without echo.
core::Screen session_screen(const SessionState& state, uint32_t offset = 0);
// The same live screen, each row with its change stamp, drawing again only
// what changed since the last call (`VtTerminal::live_snapshot`).
core::ScreenRef session_live_screen(SessionState& state);
// The buffer with folded output skipped, as the view's lines show it.
core::Screen session_folded_screen(const SessionState& state, const FoldedView& view,
                                   std::span<const core::LineRange> folds);

// The lines a view can show: the oldest the buffer keeps and the screen's
// last.
struct BufferBounds {
  uint64_t oldest = 0;
  uint64_t last = 0;
};
BufferBounds buffer_bounds(const SessionState& state);

}  // namespace marlinth::session
