/*
 * Keeps a bounded list of status entries whose ids are slash-separated paths, the entry without an
 * id acting as the root. Reports go through `apply_report`, which replaces, adds or removes
 * entries and gives each stored one a rising sequence number. `set_status` feeds the same path
 * from a single status word, but only until `apply_program_report` sets `program_reports`;
 * `clear_statuses` lets it in again. The summary functions only read the list, filling a missing
 * app from ancestor entries.
 */
#include "core/status_list.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace marlinth::core {
namespace {

int priority(ProgramState state) {
  switch (state) {
    case ProgramState::Blocked:
      return 4;
    case ProgramState::Error:
      return 3;
    case ProgramState::Working:
      return 2;
    case ProgramState::Done:
      return 1;
    case ProgramState::Idle:
      return 0;
  }
  return 0;
}

size_t depth(const StatusEntry& entry) {
  // No id gives 0, "a" gives 1 and "a/b" gives 2, so a smaller depth is nearer the root.
  if (!entry.id) return 0;
  return static_cast<size_t>(std::count(entry.id->begin(), entry.id->end(), '/')) + 1;
}

// The views point into the id's own string, so the entry must stay in place while they are used.
// No id gives an empty path, which sorts before every other.
std::vector<std::string_view> segments(const std::optional<std::string>& id) {
  std::vector<std::string_view> out;
  if (!id) return out;
  std::string_view rest = *id;
  while (true) {
    const size_t slash = rest.find('/');
    out.push_back(rest.substr(0, slash));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return out;
}

const StatusEntry* find_entry(const ProgramStatusList& list,
                              const std::optional<std::string_view>& id) {
  for (const auto& entry : list.entries) {
    // A null `id` matches only an entry without an id, not one whose id is an empty string.
    if (id ? (entry.id && *entry.id == *id) : !entry.id) return &entry;
  }
  return nullptr;
}

std::optional<std::string> inherited_app(const ProgramStatusList& list, std::string_view id) {
  std::string_view parent = id;
  // For "a/b/c" this tries "a/b", then "a", then the root entry; the nearest one with an app wins.
  for (size_t slash = parent.rfind('/'); slash != std::string_view::npos;
       slash = parent.rfind('/')) {
    parent = parent.substr(0, slash);
    if (const auto* entry = find_entry(list, parent); entry && entry->app) return entry->app;
  }
  if (const auto* root = find_entry(list, std::nullopt); root && root->app) return root->app;
  return std::nullopt;
}

std::string cut_message(std::string_view message) {
  size_t pos = 0;
  for (size_t chars = 0; pos < message.size() && chars < kMaxSummaryMessageChars; ++chars) {
    base::next_char(message, pos);
  }
  // A message of exactly the limit comes back whole; the ellipsis is added only when characters
  // were cut.
  if (pos >= message.size()) return std::string(message);
  return std::string(message.substr(0, pos)) + "\u2026";
}

}  // namespace

void apply_report(ProgramStatusList& list, const Report& report) {
  if (!report.state) {
    if (report.id) {
      remove_status_subtree(list, *report.id);
    } else {
      list.entries.clear();
    }
    return;
  }
  // A replaced entry gets a new sequence number too, so it counts as the newest although it keeps
  // its place in the list.
  StatusEntry entry{
      .id = report.id,
      .app = report.app,
      .title = report.title,
      .message = report.message,
      .sequence = ++list.last_sequence,
      .progress = report.progress,
      .kind = report.kind,
      .state = *report.state,
  };
  for (auto& existing : list.entries) {
    if (existing.id == entry.id) {
      existing = std::move(entry);
      return;
    }
  }
  // Reached only for a new id, so updating an entry of a full list evicts nothing. The lowest
  // sequence marks the oldest, since list position doesn't show when an entry was last updated.
  if (list.entries.size() >= kMaxStatusEntries) {
    auto oldest = std::min_element(
        list.entries.begin(), list.entries.end(),
        [](const StatusEntry& a, const StatusEntry& b) { return a.sequence < b.sequence; });
    list.entries.erase(oldest);
  }
  list.entries.push_back(std::move(entry));
}

void apply_program_report(ProgramStatusList& list, const Report& report) {
  list.program_reports = true;
  apply_report(list, report);
}

void set_status(ProgramStatusList& list, std::optional<StatusWord> word) {
  if (list.program_reports) return;
  // Without a word the report keeps no state, which `apply_report` takes as a removal.
  Report report;
  if (word) {
    switch (*word) {
      case StatusWord::Working:
        report.state = ProgramState::Working;
        break;
      case StatusWord::Waiting:
        report.state = ProgramState::Blocked;
        break;
      case StatusWord::Done:
        report.state = ProgramState::Done;
        break;
    }
  }
  apply_report(list, report);
}

void clear_statuses(ProgramStatusList& list) {
  list.entries.clear();
  // `last_sequence` is left alone, so later entries still number above earlier ones.
  list.program_reports = false;
}

void drop_live(ProgramStatusList& list) {
  std::erase_if(list.entries, [](const StatusEntry& e) {
    return e.state == ProgramState::Idle || e.state == ProgramState::Working ||
           e.state == ProgramState::Blocked;
  });
}

bool drop_finished(ProgramStatusList& list) {
  return std::erase_if(list.entries, [](const StatusEntry& e) {
           return e.state == ProgramState::Done || e.state == ProgramState::Error;
         }) > 0;
}

StatusSummary status_summary(const ProgramStatusList& list, const StatusEntry& entry) {
  StatusSummary summary{
      .state = entry.state,
      .kind = entry.kind,
      .progress = entry.progress,
      .app = entry.app,
      .title = entry.title,
      .message = entry.message,
  };
  if (!summary.app && entry.id) summary.app = inherited_app(list, *entry.id);
  return summary;
}

std::vector<std::pair<std::optional<std::string>, StatusSummary>> status_summaries(
    const ProgramStatusList& list) {
  // Sorted by (id path, list position): a stable order without stable_sort,
  // whose buffer helper clang flags as deprecated in C++23 mode.
  std::vector<std::pair<std::vector<std::string_view>, size_t>> keys;
  keys.reserve(list.entries.size());
  for (size_t i = 0; i < list.entries.size(); ++i) {
    // Comparing by segment keeps a subtree together: "a/b" sorts before "a-b", while as plain
    // strings '-' would come before '/'.
    keys.emplace_back(segments(list.entries[i].id), i);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<std::pair<std::optional<std::string>, StatusSummary>> out;
  out.reserve(keys.size());
  for (const auto& [path, i] : keys) {
    const StatusEntry& entry = list.entries[i];
    auto summary = status_summary(list, entry);
    if (summary.message) summary.message = cut_message(*summary.message);
    out.emplace_back(entry.id, std::move(summary));
  }
  return out;
}

std::optional<StatusSummary> top_status(const ProgramStatusList& list) {
  const StatusEntry* best = nullptr;
  for (const auto& entry : list.entries) {
    if (!best) {
      best = &entry;
      continue;
    }
    // The more urgent state wins, then the entry nearer the root, then the latest report.
    const int p = priority(entry.state), bp = priority(best->state);
    if (p != bp) {
      if (p > bp) best = &entry;
      continue;
    }
    const size_t d = depth(entry), bd = depth(*best);
    if (d != bd) {
      if (d < bd) best = &entry;
      continue;
    }
    if (entry.sequence > best->sequence) best = &entry;
  }
  if (!best) return std::nullopt;
  return status_summary(list, *best);
}

void remove_status_subtree(ProgramStatusList& list, std::string_view id) {
  std::erase_if(list.entries, [id](const StatusEntry& e) {
    if (!e.id) return false;
    const std::string_view own = *e.id;
    // The '/' test keeps "ab" when "a" is removed, and the size test keeps the index in range.
    // `id` must not view a string inside the list, because erasing moves entries while it is still
    // read.
    return own == id || (own.size() > id.size() && own.starts_with(id) && own[id.size()] == '/');
  });
}

}  // namespace marlinth::core
