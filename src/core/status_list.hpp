#pragma once
// The per-pane program status list: what programs reported with OSC 7501 or a
// client set for the pane, and what clients are shown of it.
//
// Invariants: at most `kMaxStatusEntries` entries, at most one per id and at
// most one without id, in insertion order (rewriting an entry keeps its place).
// `sequence` stamps grow with every applied report that has a state, so the
// least recently written entry is the one with the smallest stamp. Ids are
// '/'-separated paths: a clear of "a" also clears "a/b", and "a/b" inherits
// the app of "a". Owned by the session host's state loop alone.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/program_status.hpp"
#include "core/status_word.hpp"

namespace marlinth::core {

// A pane's list stays small enough to show; the oldest write goes first.
inline constexpr size_t kMaxStatusEntries = 64;
// Messages shown in the list are cut to this many characters plus "…".
inline constexpr size_t kMaxSummaryMessageChars = 240;

struct StatusEntry {
  std::optional<std::string> id;
  std::optional<std::string> app;
  std::optional<std::string> title;
  std::optional<std::string> message;
  uint64_t sequence = 0;
  std::optional<uint8_t> progress;
  std::optional<BlockedKind> kind;
  ProgramState state = ProgramState::Idle;

  friend bool operator==(const StatusEntry&, const StatusEntry&) = default;
};

// What a client is shown of one entry (wire order).
struct StatusSummary {
  ProgramState state = ProgramState::Idle;
  std::optional<BlockedKind> kind;
  std::optional<uint8_t> progress;
  std::optional<std::string> app;
  std::optional<std::string> title;
  std::optional<std::string> message;

  friend bool operator==(const StatusSummary&, const StatusSummary&) = default;
};

struct ProgramStatusList {
  // A deque: under a flood of new ids the least recently written entry is
  // the first, and it goes without moving the other entries down.
  std::deque<StatusEntry> entries;
  uint64_t last_sequence = 0;
  bool program_reports = false;  // a program reported itself; clients are ignored
};

void apply_report(ProgramStatusList& list, const Report& report);
void apply_program_report(ProgramStatusList& list, const Report& report);
// A client's status; ignored once the program reports itself.
void set_status(ProgramStatusList& list, std::optional<StatusWord> word);
// On a terminal reset: empties the list and listens to clients again.
void clear_statuses(ProgramStatusList& list);
// At a new prompt: removes Idle, Working and Blocked entries.
void drop_live(ProgramStatusList& list);
// When the user types: removes Done and Error entries; whether any went.
bool drop_finished(ProgramStatusList& list);
StatusSummary status_summary(const ProgramStatusList& list, const StatusEntry& entry);
// (id, summary) pairs sorted by id path, parents before children, messages cut.
std::vector<std::pair<std::optional<std::string>, StatusSummary>> status_summaries(
    const ProgramStatusList& list);
// The most important entry: highest state priority, then shallowest id, then
// most recently written.
std::optional<StatusSummary> top_status(const ProgramStatusList& list);
void remove_status_subtree(ProgramStatusList& list, std::string_view id);

}  // namespace marlinth::core
