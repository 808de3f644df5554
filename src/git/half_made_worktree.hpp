#pragma once
// The worktree a killed `git worktree add` leaves half made, and taking it
// away so that the same worktree can be made again.
//
// git makes a worktree under a lock whose reason is "initializing": it
// writes the folder's `.git` file and a HEAD that names no commit, then
// points HEAD at the branch, checks the tree out (its files, then the index)
// and only then lifts the lock. Killed before the checkout, it leaves a
// locked worktree whose folder holds only `.git` (or, killed a moment
// sooner, is empty), which git will neither use nor make again.
//
// Such a leftover is taken away only while it cannot hold anything of the
// user's: git lists it locked with its own reason "initializing" (a lock the
// user gave, or git's word in another language, is not git's), its HEAD
// names no commit or it has no index (nothing was checked out), its folder
// is missing, empty or holds only a `.git` file,
// and no `git worktree add` is running (running_add.hpp): git writes no
// process id into the lock, and a running add holds that state for the
// moment between two of its writes.

#include <expected>
#include <string>

#include "git/git_error.hpp"
#include "git/repository.hpp"
#include "git/run_git.hpp"

namespace marlinth::git {

// Takes away the half-made worktree at `place` in `repository`, when that is
// what is there; changes nothing otherwise, nor when git can't list the
// worktrees. The folder goes first, its `.git` file removed and then the
// folder itself, which the system refuses to remove once anything else is
// in it; then `git worktree remove --force --force` drops git's record of
// it: git does that for a worktree whose folder is gone, while it refuses
// to remove some of the folders a kill leaves. Fails only with the failure
// of that removal.
[[nodiscard]] std::expected<void, GitError> remove_half_made_worktree(
    const Repository& repository, const std::string& place, const GitDeadlines& deadlines);

}  // namespace marlinth::git
