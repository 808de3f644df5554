/*
 * Parses text that git printed, without running git itself. Error text and plain listings are cut
 * into lines by each_line; worktree listings are cut into records by each_record, and both
 * worktree readers pass a record through readable before they take fields from it. The pieces
 * handed to the callbacks are views into the text being read, and become strings only when a
 * result is stored.
 */
#include "git/git_output.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "base/trim.hpp"
#include "base/utf8.hpp"

namespace marlinth::git {
namespace {

// Calls `take` with each line of `text` (split at line feeds, a carriage
// return before the line feed dropped) until it returns false.
template <typename Take>
void each_line(std::string_view text, Take take) {
  // A line feed at the very end adds no empty last line: "a\n" gives just "a".
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Only a carriage return with a line feed after it goes: "a\r\nb\r" gives "a" and "b\r".
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (!take(line)) return;
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

std::string_view without_repeated_prefix(std::string_view text, std::string_view prefix) {
  while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return text;
}

constexpr std::string_view kFolderField = "worktree ";
constexpr std::string_view kBranchField = "branch refs/heads/";

// The field's name: the text before its first blank.
std::string_view field_name(std::string_view field) {
  return field.substr(0, field.find(' '));
}

// Whether a line-ended record reads as git writes one, so that no folder in
// it spilled over a line feed: the folder first, then HEAD or bare, then
// fields git writes, none twice.
bool written_by_git(std::span<const std::string_view> record) {
  constexpr std::array<std::string_view, 5> kLaterFields = {"branch", "detached", "locked",
                                                            "prunable", "bare"};
  // A folder with no further field passes, an empty record does not; from here on record[1]
  // exists.
  if (record.size() < 2) return record.size() == 1;
  // A folder named "/a\nb" puts "b" in second place, so its record is refused here.
  if (!record[1].starts_with("HEAD ") && record[1] != "bare") return false;
  // The second field counts as seen, so "bare" followed by another "bare" is refused as a repeat.
  std::vector<std::string_view> seen = {field_name(record[1])};
  for (const std::string_view field : record.subspan(2)) {
    const std::string_view name = field_name(field);
    if (std::ranges::find(kLaterFields, name) == kLaterFields.end()) return false;
    if (std::ranges::find(seen, name) != seen.end()) return false;
    seen.push_back(name);
  }
  return true;
}

// Whether a record names a folder and can be trusted to.
bool readable(std::span<const std::string_view> record, ListingForm form) {
  if (record.empty() || !record.front().starts_with(kFolderField)) return false;
  // A path cannot contain a NUL byte, so NUL-ended fields cannot be split by a folder's name and
  // need no check of their shape.
  return form == ListingForm::NulEnded || written_by_git(record);
}

// Calls `take` with the fields of each record of a listing, an empty field
// ending each record.
template <typename Take>
void each_record(std::string_view listing, ListingForm form, Take take) {
  const char end_of_field = form == ListingForm::NulEnded ? '\0' : '\n';
  std::vector<std::string_view> record;
  const auto end_record = [&] {
    // The span points into the vector that is cleared and reused right after, so `take` must not
    // keep it.
    take(std::span<const std::string_view>(record));
    record.clear();
  };
  while (!listing.empty()) {
    const size_t end = listing.find(end_of_field);
    const std::string_view field = listing.substr(0, end);
    if (field.empty()) {
      end_record();
    } else {
      record.push_back(field);
    }
    if (end == std::string_view::npos) break;
    listing.remove_prefix(end + 1);
  }
  // Hands over a last record that no empty field closed. After a properly ended listing this
  // passes an empty record instead, which readable refuses.
  end_record();
}

// The branch of one record, when it has a folder and is on a branch.
std::optional<WorktreeBranch> branch_of(std::span<const std::string_view> record,
                                        ListingForm form) {
  if (!readable(record, form)) return std::nullopt;
  for (const std::string_view field : record.subspan(1)) {
    if (field.starts_with(kBranchField)) {
      return WorktreeBranch{std::string(field.substr(kBranchField.size())),
                            std::string(record.front().substr(kFolderField.size()))};
    }
  }
  return std::nullopt;
}

}  // namespace

std::string failure_message(std::string_view error_text) {
  // The views below point into this copy, so it has to live until the result is built.
  const std::string text = base::utf8_lossy(error_text);
  std::string_view marked;
  std::string_view first;
  bool found_first = false;
  each_line(text, [&](std::string_view line) {
    line = base::trim_white_space(line);
    // A marked line beats an earlier plain one and stops the reading: "hint\nfatal: x\nerror: y"
    // chooses "fatal: x".
    if (line.starts_with("fatal:") || line.starts_with("error:")) {
      marked = line;
      return false;
    }
    if (!found_first && !line.empty()) {
      first = line;
      found_first = true;
    }
    return true;
  });
  std::string_view chosen = !marked.empty() ? marked : found_first ? first : "git failed";
  // White space is trimmed only after both passes, so "fatal:error: x" becomes "x" but "fatal:
  // error: x" keeps its "error:", which a blank precedes by then.
  chosen = without_repeated_prefix(chosen, "fatal:");
  chosen = without_repeated_prefix(chosen, "error:");
  return std::string(base::trim_white_space(chosen));
}

GitError failure_of(std::string_view folder, std::string_view error_text) {
  std::string message = failure_message(error_text);
  // This matches git's English wording; a message in another language is returned as a Git error
  // with its text.
  if (message.find("not a git repository") != std::string::npos) {
    return GitError::not_a_repository(folder);
  }
  return GitError::git(message);
}

std::vector<std::string> listed_lines(std::string_view output, size_t limit) {
  std::vector<std::string> lines;
  each_line(output, [&](std::string_view line) {
    // Tested before the line is looked at, so a limit of 0 keeps nothing, and skipped empty lines
    // do not count towards it.
    if (lines.size() >= limit) return false;
    line = base::trim_white_space(line);
    if (!line.empty()) lines.emplace_back(line);
    return true;
  });
  return lines;
}

std::vector<WorktreeBranch> worktree_branches(std::string_view listing, ListingForm form) {
  std::vector<WorktreeBranch> branches;
  each_record(listing, form, [&](std::span<const std::string_view> record) {
    if (auto found = branch_of(record, form)) branches.push_back(std::move(*found));
  });
  return branches;
}

std::vector<ListedWorktree> listed_worktrees(std::string_view listing, ListingForm form) {
  constexpr std::string_view kHeadField = "HEAD ";
  constexpr std::string_view kLockedField = "locked";
  constexpr std::string_view kLockReasonField = "locked ";
  std::vector<ListedWorktree> worktrees;
  each_record(listing, form, [&](std::span<const std::string_view> record) {
    if (!readable(record, form)) return;
    // Added before its fields are read, so a worktree without HEAD or lock is still listed, with
    // an empty head and no lock reason.
    ListedWorktree& worktree = worktrees.emplace_back();
    worktree.folder = record.front().substr(kFolderField.size());
    for (const std::string_view field : record.subspan(1)) {
      if (field.starts_with(kHeadField)) {
        worktree.head = field.substr(kHeadField.size());
      } else if (field == kLockedField) {
        // Sets an empty reason, which keeps a lock without a reason apart from no lock at all.
        // "locked initializing" goes to the branch below and gives "initializing", the value
        // remove_half_made_worktree compares with.
        worktree.lock_reason.emplace();
      } else if (field.starts_with(kLockReasonField)) {
        worktree.lock_reason = field.substr(kLockReasonField.size());
      }
    }
  });
  return worktrees;
}

}  // namespace marlinth::git
