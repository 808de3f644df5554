/*
 * Plans which lines of each block to scan, hands them to a thread over a channel and merges what
 * comes back into one list per command. A turn of the loop takes finished results first and only
 * then plans and sends, while output and marks merely set the time a scan is due. The thread gets
 * its channels and the text by move and never touches `PaneProblems`, so no lock is needed.
 * `in_flight` holds from a successful send until the results are taken; lines erased in between
 * are remembered and applied to those results.
 */
#include "session/problem_collection.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "base/trim.hpp"
#include "logging/log_setup.hpp"
#include "logging/thread.hpp"
#include "session/log_targets.hpp"
#include "vt/problems.hpp"

namespace marlinth::session {

namespace {

// `range.end` is exclusive: for 10 to 12, problems anchored at 10 and 11 go and one at 12 stays.
// Returns whether any went.
bool drop_problems_in(std::vector<core::Problem>& problems, const vt::ClearedLines& range) {
  return std::erase_if(problems, [&](const core::Problem& problem) {
           return problem.anchor_line >= range.start && problem.anchor_line < range.end;
         }) > 0;
}

// Body of "problems": one batch at a time, each request scanned in order.
void scan_batches(base::Receiver<ScanBatch> batches, base::Sender<ScanResults> results,
                  ProgramSender wake) {
  // Outlives the single batch, because a batch brings only an update to the text held from earlier
  // ones.
  vt::TextLines text;
  for (;;) {
    auto batch = batches.receive();
    // The thread is detached, so it ends by itself: here, or below when the results can no longer
    // be sent.
    if (!batch) return;
    ScanResults out;
    out.released = vt::apply_update(text, std::move(batch->text));
    out.found.reserve(batch->requests.size());
    for (const ScanRequest& request : batch->requests) {
      vt::ProblemScan scan = vt::find_problems(text, request.from, request.to, request.finished);
      out.found.push_back({request, std::move(scan.problems), scan.resume_line, scan.any_output});
    }
    if (!results.send(std::move(out))) return;
    // Comes after the send, so that the woken loop finds the results in the channel.
    wake_loop(wake);
  }
}

// Starts "problems" the first time a batch is to be sent; tried once.
void start_problems_thread(PaneProblems& problems) {
  if (!problems.thread_start) return;
  ProblemsThreadStart start = std::move(*problems.thread_start);
  problems.thread_start.reset();
  auto [request_sender, request_receiver] = base::unbounded_channel<ScanBatch>();
  try {
    logging::start_thread("problems", [batches = std::move(request_receiver),
                                       results = std::move(start.results),
                                       wake = std::move(start.wake)]() mutable {
      scan_batches(std::move(batches), std::move(results), std::move(wake));
    }).detach();
    // Set only once the thread runs. After a failed start `requests` stays empty, which is what
    // `collect_problems` checks before it builds a batch.
    problems.requests = std::move(request_sender);
  } catch (const std::system_error& error) {
    logging::logger(kProblemsLog)
        ->warn("starting the problems thread failed: {}",
               base::os_error(error.code().value()).chain());
  }
}

// None for a blank command, so two blank commands never count as the same command run twice.
std::optional<std::string> command_text(const Block& block) {
  const std::string_view trimmed = base::trim_white_space(block.command);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// The pointer leads into the vector: adding or erasing lists can leave it dangling.
CommandProblems* list_of(PaneProblems& problems, uint64_t block) {
  const auto found = std::ranges::find(problems.lists, block, &CommandProblems::block);
  return found == problems.lists.end() ? nullptr : &*found;
}

std::optional<std::string> host_folder(const std::optional<std::string>& folder,
                                       const ConvertPath& convert_path) {
  if (!folder) return std::nullopt;
  return convert_path(*folder);
}

CommandProblems new_list(uint64_t id, const Block* block, const ScanResult& result,
                         const std::optional<std::string>& current_folder,
                         const ConvertPath& convert_path) {
  CommandProblems list;
  list.block = id;
  // Needs a result with at least one problem. This line is the fallback; a block that knows where
  // its output starts replaces it below.
  list.scan_line = result.problems.front().anchor_line;
  if (!block) {
    list.cwd = current_folder;
    list.host_cwd = host_folder(current_folder, convert_path);
    return list;
  }
  list.command = command_text(*block);
  list.cwd = block->cwd;
  list.host_cwd = host_folder(block->cwd, convert_path);
  list.started_at = block->started_at;
  if (block->output_start) list.scan_line = block->output_start->line;
  list.running = is_running(*block);
  list.exit_code = block->exit_code;
  return list;
}

// A list follows its block's running state and exit status.
void follow_block(PaneProblems& problems, CommandProblems& list, const Block& block) {
  const bool running = is_running(block);
  // Compared first, so that `changed` is raised only when there is something new to tell.
  if (list.running == running && list.exit_code == block.exit_code) return;
  list.running = running;
  list.exit_code = block.exit_code;
  problems.changed = true;
}

void take_result(PaneProblems& problems, ScanResult& result, const SessionBlocks& blocks,
                 const std::optional<std::string>& current_folder,
                 const ConvertPath& convert_path) {
  const uint64_t id = result.request.block;
  const auto scan = problems.scans.find(id);
  // `set_find_errors` empties the scans, so the result of a batch sent before that finds no entry
  // and is dropped. No new entry can appear in the meantime, as nothing is planned while a batch
  // is in flight.
  if (scan == problems.scans.end()) return;
  ScanState& state = scan->second;
  state.scanned_to = std::max(state.scanned_to, result.scanned_to);
  state.has_output |= result.has_output;
  // Done takes both a request planned with the block's end known and a scan that got there. With
  // `to` at 40, a scan that must resume at 38 leaves the block open, and a later plan starts again
  // from 38.
  const bool made_done =
      !state.done && result.request.finished && result.scanned_to >= result.request.to;
  state.done |= made_done;

  const Block* block = id == kNoCommandBlock ? nullptr : find_block(blocks, id);
  CommandProblems* list = list_of(problems, id);
  if (!result.problems.empty()) {
    if (!list) {
      problems.lists.push_back(new_list(id, block, result, current_folder, convert_path));
      list = &problems.lists.back();
    }
    // `add_problems` works on a `ProblemList`, so the items and the count of those left out move
    // into one and back. The list's own vector must not be read in between.
    core::ProblemList kept{std::move(list->problems), list->more};
    core::add_problems(kept, result.problems);
    list->problems = std::move(kept.items);
    list->more = kept.left_out;
    list->any_output = state.has_output;
    problems.changed = true;
  }
  // A result without problems comes this far too, so that a command's last scan still updates the
  // list its earlier scans made.
  if (!block || !list) return;
  if (made_done) list->any_output = state.has_output;
  follow_block(problems, *list, *block);
}

// Lists with nothing to show go, and only the newest commands' stay.
void prune_lists(PaneProblems& problems) {
  const std::size_t before = problems.lists.size();
  std::erase_if(problems.lists,
                [](const CommandProblems& list) { return list.problems.empty() && !list.running; });
  // New lists are added at the back, so the surplus is cut from the front: of 12 lists the first 2
  // go.
  if (problems.lists.size() > kKeptProblemLists)
    problems.lists.erase(problems.lists.begin(),
                         problems.lists.end() - static_cast<std::ptrdiff_t>(kKeptProblemLists));
  if (problems.lists.size() != before) problems.changed = true;
}

void take_results(PaneProblems& problems, const SessionBlocks& blocks,
                  const std::optional<std::string>& current_folder,
                  const ConvertPath& convert_path) {
  for (;;) {
    auto results = problems.results.try_receive();
    if (!results) return;
    // Cleared as soon as results arrive, which lets `collect_problems` send the next batch in the
    // same turn.
    problems.in_flight = false;
    // The batch's text predates the erasures, so problems in those lines are taken out before they
    // can reach a list.
    for (ScanResult& result : results->found) {
      for (const vt::ClearedLines& range : problems.cleared_in_flight)
        drop_problems_in(result.problems, range);
      take_result(problems, result, blocks, current_folder, convert_path);
    }
    // The ranges concern only the batch just taken. Kept longer, they would remove problems that a
    // later batch finds in lines written anew at the same place.
    problems.cleared_in_flight.clear();
    prune_lists(problems);
  }
}

struct ScanWindow {
  uint64_t oldest = 0;  // the oldest line the normal grid keeps
  uint64_t cursor = 0;  // the cursor's line: output above it is complete
};

using ScanEntry = std::map<uint64_t, ScanState>::iterator;

// The request for one block, if it has output left to scan. `entry` is the
// first scan entry whose ID is not below the block's; it is left at the
// block's own entry when it has one.
std::optional<ScanRequest> plan_block(PaneProblems& problems, const Block& block,
                                      const ScanWindow& window, ScanEntry& entry) {
  // Such a block gets no entry either, and without one `plan_scans` does not move `done_below`
  // past it.
  if (!block.output_start) return std::nullopt;
  // The first sight of this block. Lists of earlier runs of the same command go now, not when
  // results come, so they go even if this run turns out to have no problems.
  if (entry == problems.scans.end() || entry->first != block.id) {
    if (const auto command = command_text(block))
      problems.changed |= drop_duplicate_problems(problems.lists, block.id, *command);
    const uint64_t first = std::max(problems.start_line, block.output_start->line);
    entry = problems.scans.emplace_hint(entry, block.id, ScanState{first, false, false});
  }
  ScanState& state = entry->second;
  if (state.done) return std::nullopt;
  // Lines that have already left the grid cannot be read any more and are skipped.
  const uint64_t from = std::max(window.oldest, state.scanned_to);
  if (!block.end) {
    if (window.cursor <= from) return std::nullopt;
    return ScanRequest{block.id, from, window.cursor, false};
  }
  // An end mark after text on its line, or on the prompt's own line, leaves
  // that line to the command.
  const bool line_is_output = block.end->column != 0 || block.end->line == block.prompt.line;
  const uint64_t to = block.end->line + (line_is_output ? 1 : 0);
  if (to <= from) {
    // Nothing is left to scan, for instance when the last lines were covered while the command
    // still ran. No result will come back to close the block, so it is marked done and its list
    // updated here.
    state.done = true;
    if (CommandProblems* list = list_of(problems, block.id)) follow_block(problems, *list, block);
    return std::nullopt;
  }
  return ScanRequest{block.id, from, to, true};
}

std::vector<ScanRequest> plan_scans(PaneProblems& problems, const SessionBlocks& blocks,
                                    const ScanWindow& window) {
  std::vector<ScanRequest> requests;
  if (blocks.blocks.empty() && !blocks.current) {
    // `try_emplace` keeps the position of an existing entry; `start_line` counts only the first
    // time. These requests are never marked finished, so this entry never becomes done.
    auto& state = problems.scans.try_emplace(kNoCommandBlock, problems.start_line).first->second;
    const uint64_t from = std::max(window.oldest, state.scanned_to);
    if (from < window.cursor) requests.push_back({kNoCommandBlock, from, window.cursor, false});
    return requests;
  }
  // The blocks come in ascending ID order (the kept ones oldest first, then
  // the current one, the newest), as the scan entries do: one walk over both
  // pairs them and drops the entries of blocks no longer kept. Blocks leave
  // only from the front, and one scanned to its end stays so, so the walk
  // begins past the blocks already known to be done: a batch costs the
  // blocks it may scan, not every block a session keeps.
  const auto first = std::ranges::lower_bound(blocks.blocks, problems.done_below, {}, &Block::id);
  // When every kept block is done and none is current, this is the ID after the last one. `back()`
  // is valid there: with no current block, an empty list has already returned above.
  const uint64_t from_id = first != blocks.blocks.end() ? first->id
                           : blocks.current             ? blocks.current->id
                                                        : blocks.blocks.back().id + 1;
  const uint64_t kept_id = blocks.blocks.empty() ? from_id : blocks.blocks.front().id;
  // Entries of blocks that left the front go here, because the walk starts later and would not
  // meet them. Those from `kept_id` up to `from_id` stay.
  problems.scans.erase(problems.scans.begin(), problems.scans.lower_bound(kept_id));
  ScanEntry entry = problems.scans.lower_bound(from_id);
  bool all_done = true;
  auto plan = [&](const Block& block) {
    while (entry != problems.scans.end() && entry->first < block.id)
      entry = problems.scans.erase(entry);
    if (auto request = plan_block(problems, block, window, entry)) requests.push_back(*request);
    const bool has_entry = entry != problems.scans.end() && entry->first == block.id;
    // `done_below` moves on only over an unbroken run of done blocks: with 4 done, 5 open and 6
    // done it stops at 5, so the next walk begins with block 5.
    all_done = all_done && has_entry && entry->second.done;
    if (all_done) problems.done_below = block.id + 1;
    // Steps past the block's own entry; otherwise the erase after the walk would take it as well.
    if (has_entry) ++entry;
  };
  std::for_each(first, blocks.blocks.end(), plan);
  if (blocks.current) plan(*blocks.current);
  // What remains lies past the newest block. That includes the `kNoCommandBlock` entry, which
  // sorts last and goes once the shell reports blocks.
  problems.scans.erase(entry, problems.scans.end());
  return requests;
}

// Both ends are kept from wrapping below zero: a top line of 100 with 30 lines of history gives
// 70, more history than lines gives 0, and a negative cursor row counts as 0.
ScanWindow scan_window(const vt::VtTerminal& terminal) {
  const auto& engine = terminal.engine();
  const auto& grid = engine.normal_grid();
  const uint64_t top = grid.top_line().value;
  return {top - std::min<uint64_t>(top, grid.history()),
          top + static_cast<uint64_t>(std::max(engine.cursor().row.value, 0))};
}

}  // namespace

// The values go by position, so adding or moving a member of `PaneProblems` means changing this
// list too. The result channel exists from the start, which lets the loop poll it before there is
// a thread.
PaneProblems pane_problems(ProgramSender wake) {
  auto [result_sender, result_receiver] = base::unbounded_channel<ScanResults>();
  return PaneProblems{std::move(result_receiver),
                      ProblemsThreadStart{std::move(result_sender), std::move(wake)},
                      std::nullopt,
                      {},
                      std::nullopt,
                      std::nullopt,
                      std::nullopt,
                      kMarkScanSpacing,
                      false,
                      {},
                      0,
                      0,
                      true,
                      false,
                      false,
                      {},
                      {}};
}

void collect_problems(PaneProblems& problems, vt::VtTerminal& terminal, const SessionBlocks& blocks,
                      const std::optional<std::string>& current_folder,
                      const ConvertPath& convert_path) {
  // Runs before the checks below, so results are taken even with finding off or a full-screen
  // program showing, and the plan starts from the positions they bring.
  take_results(problems, blocks, current_folder, convert_path);
  // Full-screen programs draw, they do not print diagnostics.
  if (terminal.engine().alternate_screen()) {
    // A due time left standing would keep ending the loop's wait with no scan to run.
    problems.due.reset();
    problems.burst = false;
    return;
  }
  if (!problems.on || problems.in_flight || !problems.due || *problems.due > ProblemClock::now())
    return;
  // Cleared even if the plan comes out empty, since `note_problem_output` sets a new time only
  // when there is none.
  problems.due.reset();
  const bool burst = std::exchange(problems.burst, false);
  std::vector<ScanRequest> requests = plan_scans(problems, blocks, scan_window(terminal));
  if (requests.empty()) return;
  start_problems_thread(problems);
  if (!problems.requests) return;
  // Only the lines the requests scan and what their patterns read above.
  uint64_t first = requests.front().from;
  uint64_t end = requests.front().to;
  // The requests need not touch each other, so the text spans from the lowest start to the highest
  // end: 10 to 20 and 35 to 40 ask for 10 to 40.
  for (const ScanRequest& request : requests) {
    first = std::min(first, request.from);
    end = std::max(end, request.to);
  }
  vt::TextUpdate text =
      terminal.text_update(first, end, vt::kProblemReachAbove, problems.thread_text);
  // Follows the outcome of the send: after a failed one no result would ever come to clear the
  // flag.
  problems.in_flight =
      problems.requests->send(ScanBatch{std::move(text), std::move(requests)}).has_value();
  problems.last_sent = ProblemClock::now();
  // Only a batch that waited for the spacing widens it: 100 ms becomes 200, then 400, then 500,
  // where the cap cuts off 800.
  if (burst) problems.mark_spacing = std::min(2 * problems.mark_spacing, kProblemScanDelay);
}

// A time already set is not pushed back, so output that never pauses is still scanned instead of
// putting its scan off forever.
void note_problem_output(PaneProblems& problems, bool changed) {
  if (problems.on && changed && !problems.due)
    problems.due = ProblemClock::now() + kProblemScanDelay;
}

void note_problem_marks(PaneProblems& problems, std::span<const vt::PlacedMark> marks) {
  if (!problems.on) return;
  const bool bounds_command = std::ranges::any_of(marks, [](const vt::PlacedMark& placed) {
    const auto* prompt = std::get_if<core::mark::Prompt>(&placed.mark);
    return prompt && !placed.alternate &&
           (std::holds_alternative<core::prompt_kind::PromptStart>(prompt->kind) ||
            std::holds_alternative<core::prompt_kind::OutputStart>(prompt->kind) ||
            std::holds_alternative<core::prompt_kind::CommandFinished>(prompt->kind));
  });
  if (!bounds_command) return;
  const auto now = ProblemClock::now();
  // A pane whose commands paused for as long as steady output waits starts
  // a burst afresh; a busy loop noting marks late does not.
  if (!problems.last_marks || now - *problems.last_marks >= kProblemScanDelay)
    problems.mark_spacing = kMarkScanSpacing;
  problems.last_marks = now;
  auto due = now;
  // With the last batch at 0 ms and a spacing of 200, a mark at 50 ms waits until 200 and makes
  // the batch a burst's; one at 250 ms is due at once.
  if (problems.last_sent && now < *problems.last_sent + problems.mark_spacing) {
    due = *problems.last_sent + problems.mark_spacing;
    problems.burst = true;
  }
  // The earlier time wins, so a mark can cut short the wait that plain output began but cannot
  // lengthen it.
  problems.due = problems.due ? std::min(*problems.due, due) : due;
}

// A due time that passes while a batch is out would end the wait again and again with nothing to
// send. The thread's wake brings the loop round instead.
std::optional<ProblemClock::time_point> problems_deadline(const PaneProblems& problems) {
  if (problems.in_flight) return std::nullopt;
  return problems.due;
}

void set_find_errors(PaneProblems& problems, bool on, uint64_t cursor_line) {
  // Setting the same value again must not lose the scan positions or move `start_line`.
  if (problems.on == on) return;
  problems.on = on;
  problems.scans.clear();
  // The entries are gone, so the blocks below the old value must be walked again. Those that ended
  // above the new `start_line` become done without a request.
  problems.done_below = 0;
  problems.due.reset();
  problems.burst = false;
  if (on) {
    problems.start_line = cursor_line;
    return;
  }
  if (!problems.lists.empty()) problems.changed = true;
  problems.lists.clear();
}

void drop_cleared_problems(PaneProblems& problems, std::span<const vt::ClearedLines> cleared) {
  if (cleared.empty()) return;
  for (const vt::ClearedLines& range : cleared)
    for (CommandProblems& list : problems.lists)
      problems.changed |= drop_problems_in(list.problems, range);
  // Problems still on their way cannot be filtered yet; `take_results` does it when they arrive.
  if (problems.in_flight)
    problems.cleared_in_flight.insert(problems.cleared_in_flight.end(), cleared.begin(),
                                      cleared.end());
  prune_lists(problems);
}

// Scan positions stay, so what was dismissed is not found again by rescanning, while new output of
// a running command can still start a fresh list.
void dismiss_problems(PaneProblems& problems, std::optional<uint64_t> block) {
  const std::size_t before = problems.lists.size();
  if (block) {
    std::erase_if(problems.lists,
                  [&](const CommandProblems& list) { return list.block == *block; });
  } else {
    problems.lists.clear();
  }
  if (problems.lists.size() != before) problems.changed = true;
}

// Compares the exact text, which `command_text` has trimmed on both sides. A list without a
// command never matches, nor does the block's own.
bool drop_duplicate_problems(std::vector<CommandProblems>& lists, uint64_t block,
                             std::string_view command) {
  return std::erase_if(lists, [&](const CommandProblems& list) {
           return list.block != block && list.command && *list.command == command;
         }) > 0;
}

std::vector<vt::Anchor> problem_anchors(const PaneProblems& problems) {
  std::vector<vt::Anchor> anchors;
  auto anchor_at = [&](uint64_t line) {
    // Column 0 throughout: the state depends on lines alone, and only the line is read back.
    anchors.push_back({vt::engine::AbsoluteLine{line}, vt::engine::ColumnIndex{0}});
  };
  for (const auto& [id, state] : problems.scans) anchor_at(state.scanned_to);
  for (const CommandProblems& list : problems.lists) {
    anchor_at(list.scan_line);
    for (const core::Problem& problem : list.problems) anchor_at(problem.anchor_line);
  }
  return anchors;
}

void set_problem_anchors(PaneProblems& problems, std::span<const vt::Anchor> anchors) {
  auto next = anchors.begin();
  auto write = [&](uint64_t& line) {
    // Anchors are matched by position alone, so scans, lists and problems must not be added,
    // removed or reordered between the two calls. If the anchors run out, the remaining lines keep
    // their values.
    if (next != anchors.end()) line = (next++)->line.value;
  };
  for (auto& [id, state] : problems.scans) write(state.scanned_to);
  for (CommandProblems& list : problems.lists) {
    write(list.scan_line);
    for (core::Problem& problem : list.problems) write(problem.anchor_line);
  }
  problems.changed = true;
}

}  // namespace marlinth::session
