#pragma once
// Whether a `git worktree add` may still be at work in a repository.
//
// git keeps no record of the process that makes a worktree (its lock holds
// only a reason), so the running processes are looked at instead: those of
// this user (git declines a repository another user owns) whose command
// line is git's with "worktree" and, after it, "add", and whose working
// folder is in one of the repository's worktrees, where git moves before
// it does anything. Linux's /proc shows them; a process that has ended,
// even one not yet reaped, shows no command line.

#include <string>
#include <vector>

namespace marlinth::git {

// Whether a `git worktree add` of this user is running in one of
// `worktrees` (folders as git lists them) or below one; true as well when
// the processes can't be looked at, as one can't be ruled out then.
bool worktree_add_running(const std::vector<std::string>& worktrees);

}  // namespace marlinth::git
