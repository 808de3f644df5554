#pragma once
// Problems in the output of the pane's commands (compiler errors, test
// failures), collected per command.
//
// The serve loop owns `PaneProblems` and drives it once per step
// (`collect_problems`): when a scan is due it sends the lines of every
// command not yet scanned to its end, with the text of those lines and of
// what the patterns may read above them, to the thread
// "problems", which runs `vt::find_problems` and wakes the loop with the
// results. The loop never waits for a scan, and at most one batch is ever in
// flight, so the thread never queues more than one batch of work.
//
// Lines are absolute lines of the normal grid; full-screen programs are never
// scanned. Each command keeps how far it was scanned, so a line is decided
// once; a finished command is scanned to its end once. At most
// `kKeptProblemLists` commands keep their lists, the newest ones.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/channel.hpp"
#include "core/problem.hpp"
#include "ipc/session/event_records.hpp"
#include "session/blocks.hpp"
#include "session/program_io.hpp"
#include "vt/feed_output.hpp"
#include "vt/text.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::session {

using ProblemClock = std::chrono::steady_clock;
using CommandProblems = ipc::session::CommandProblems;

// Commands whose problems are kept; an older command's go first.
inline constexpr std::size_t kKeptProblemLists = 10;
// Steady output is scanned at most this often; marks make a scan due at once.
inline constexpr std::chrono::milliseconds kProblemScanDelay{500};
// Except in a burst of commands (a pasted script, a replayed recording): then
// their marks make a scan due this long after the last batch went, so that
// the burst is scanned in a few batches instead of one per command. Each
// batch that waited for the spacing doubles it, up to kProblemScanDelay, until
// the commands pause that long: a burst that goes on is scanned as often as
// steady output.
inline constexpr std::chrono::milliseconds kMarkScanSpacing{100};
// The block ID of output scanned while the shell reports no blocks at all.
inline constexpr uint64_t kNoCommandBlock = UINT64_MAX;

struct ScanState {
  uint64_t scanned_to = 0;  // lines above were decided
  bool has_output = false;  // some scanned line was not blank
  bool done = false;        // the finished command was scanned to its end
};

struct ScanRequest {
  uint64_t block = 0;
  uint64_t from = 0;
  uint64_t to = 0;  // exclusive
  bool finished = false;
};

struct ScanBatch {
  // Shared lines, not copies, less those the thread holds from earlier batches.
  vt::TextUpdate text;
  std::vector<ScanRequest> requests;
};

struct ScanResult {
  ScanRequest request;
  std::vector<core::Problem> problems;
  uint64_t scanned_to = 0;
  bool has_output = false;
};

// What one batch found, and the lines of earlier batches' text the thread
// let go of: they come back to be released by the loop, which made them (see
// vt::apply_update).
struct ScanResults {
  std::vector<ScanResult> found;
  std::vector<vt::SharedLineText> released;
};

// What the thread "problems" is started with.
struct ProblemsThreadStart {
  base::Sender<ScanResults> results;
  ProgramSender wake;
};

struct PaneProblems {
  base::Receiver<ScanResults> results;
  // Most panes never print a line worth scanning, so the thread starts with
  // the first batch: until then this holds what it needs.
  std::optional<ProblemsThreadStart> thread_start;
  // None before the first batch and when the thread could not be started
  // (then nothing is ever scanned).
  std::optional<base::Sender<ScanBatch>> requests;
  std::vector<CommandProblems> lists;  // oldest first
  std::optional<ProblemClock::time_point> due;
  std::optional<ProblemClock::time_point> last_sent;  // when the last batch went
  // When marks last began or ended a command; the spacing they wait for
  // after the last batch (see kMarkScanSpacing); whether the scan due waits
  // for that spacing: the batch it sends is a burst's.
  std::optional<ProblemClock::time_point> last_marks;
  std::chrono::milliseconds mark_spacing = kMarkScanSpacing;
  bool burst = false;
  std::map<uint64_t, ScanState> scans;  // by block ID; kNoCommandBlock last
  uint64_t start_line = 0;              // nothing above was ever scanned
  // Every kept block with a lower ID was scanned to its end.
  uint64_t done_below = 0;
  bool on = true;
  bool in_flight = false;
  bool changed = false;  // the lists changed since clients last heard
  // Lines erased while a batch was in flight: its problems there are stale.
  std::vector<vt::ClearedLines> cleared_in_flight;
  vt::HeldLines thread_text;  // what the thread holds of the batches' text
};

// A pane's problems, finding on; `wake` wakes the serve loop after each
// batch. Its thread "problems" starts when the first batch is sent; a thread
// that cannot start leaves finding silent, with one warning.
PaneProblems pane_problems(ProgramSender wake);

// The shell's spelling of a folder turned into this machine's; none when it
// has none.
using ConvertPath = std::function<std::optional<std::string>(const std::string&)>;

// The loop's turn: merges results that came back, then, when a scan is due
// and the normal screen shows, sends the next batch.
void collect_problems(PaneProblems& problems, vt::VtTerminal& terminal, const SessionBlocks& blocks,
                      const std::optional<std::string>& current_folder,
                      const ConvertPath& convert_path);

// Output came (`changed`) or marks that begin or end commands did: a scan
// becomes due, later for steady output, at once for marks (see
// kMarkScanSpacing).
void note_problem_output(PaneProblems& problems, bool changed);
void note_problem_marks(PaneProblems& problems, std::span<const vt::PlacedMark> marks);
// When the step's wait must end for a scan: none while a batch is in flight.
std::optional<ProblemClock::time_point> problems_deadline(const PaneProblems& problems);

// Turns finding on or off. Output above `cursor_line` when it is turned on
// is never scanned; turning it off drops every list.
void set_find_errors(PaneProblems& problems, bool on, uint64_t cursor_line);
// Lines the program erased take their problems with them; a list left with
// none goes unless its command still runs.
void drop_cleared_problems(PaneProblems& problems, std::span<const vt::ClearedLines> cleared);
// Drops the lists of one command, or all of them.
void dismiss_problems(PaneProblems& problems, std::optional<uint64_t> block);
// Drops the lists of other blocks that ran the same command text: a command
// run again replaces its earlier run's problems. True when any went.
bool drop_duplicate_problems(std::vector<CommandProblems>& lists, uint64_t block,
                             std::string_view command);

// The lines this state depends on, for a resize to move: each scan's
// position in block order, then each list's start line and its problems'.
std::vector<vt::Anchor> problem_anchors(const PaneProblems& problems);
// The moved lines back, in the same order.
void set_problem_anchors(PaneProblems& problems, std::span<const vt::Anchor> anchors);

}  // namespace marlinth::session
