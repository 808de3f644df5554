#pragma once
// Readers of what git prints, kept apart from running it so that they can be
// fed arbitrary bytes: the line chosen from a failed run's error text, the
// branch lines of a listing, and the (branch, folder) pairs of a NUL-separated
// worktree listing. None of them fails; each reads at most what it is given
// and keeps at most what it is told to.

#include <cstddef>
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

// The worktrees that are on a branch, in listing order, from
// `worktree list --porcelain -z`: NUL-ended "worktree FOLDER" and
// "branch refs/heads/NAME" fields, an empty field ending each record. As
// fields are NUL-ended, a folder holding a line feed reads whole; a branch
// field outside a record with a folder adds nothing.
std::vector<WorktreeBranch> worktree_branches(std::string_view listing);

}  // namespace marlinth::git
