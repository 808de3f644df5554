#pragma once
// Readers of what git prints, kept apart from running it so that they can be
// fed arbitrary bytes: the line chosen from a failed run's error text, the
// branch lines of a listing, and the (branch, folder) pairs and the records
// of a worktree listing. None of them fails; each reads at most what it is
// given and keeps at most what it is told to.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "git/git_error.hpp"

namespace marlinth::git {

// The message of a failed run: of the error text's lines (split at line
// feeds, a carriage return before one dropped, white space trimmed) the first
// that begins with "fatal:" or "error:", else the first that is not empty,
// else "git failed"; then every "fatal:" at its start, every "error:" at the
// start of what is left, and white space around it removed.
std::string failure_message(std::string_view error_text);

// The error of a run in `folder` that failed with `error_text`:
// NotARepository naming the folder when the message says git found none
// there, else Git with the message.
GitError failure_of(std::string_view folder, std::string_view error_text);

// The lines of a listing, each trimmed of white space, empty ones skipped,
// the first `limit` kept.
std::vector<std::string> listed_lines(std::string_view output, size_t limit);

struct WorktreeBranch {
  std::string branch;  // without "refs/heads/"
  std::string folder;
  friend bool operator==(const WorktreeBranch&, const WorktreeBranch&) = default;
};

// How a worktree listing ends its fields.
enum class ListingForm : uint8_t {
  NulEnded,   // `worktree list --porcelain -z`
  LineEnded,  // `worktree list --porcelain`, from a git too old for -z
};

// The worktrees that are on a branch, in listing order, from a listing of
// "worktree FOLDER", "HEAD ...", "branch refs/heads/NAME" and other fields,
// an empty field ending each record; a branch field outside a record with a
// folder adds nothing.
// NulEnded: a folder holding a line feed reads whole, and fields this reader
// does not know are passed over.
// LineEnded: such a folder spills into lines of its own and could name any
// branch and folder, so a record is taken only when it reads as git writes
// one: its folder, then HEAD (or bare), then known fields each at most once.
std::vector<WorktreeBranch> worktree_branches(std::string_view listing,
                                              ListingForm form = ListingForm::NulEnded);

// One worktree of a listing: its folder, the commit its HEAD names ("" when
// the record names none, as for a bare repository; all zeros when HEAD
// resolves to no commit) and, when it is locked, the lock's reason ("" for
// a lock without one).
struct ListedWorktree {
  std::string folder;
  std::string head;
  std::optional<std::string> lock_reason;
  friend bool operator==(const ListedWorktree&, const ListedWorktree&) = default;
};

// Every worktree of a listing, in listing order, read as `worktree_branches`
// reads its records: a record without a folder adds nothing, and a
// line-ended one only when it reads as git writes it.
std::vector<ListedWorktree> listed_worktrees(std::string_view listing,
                                             ListingForm form = ListingForm::NulEnded);

}  // namespace marlinth::git
