#pragma once
// Making a git worktree for a branch beside its repository, and choosing a
// free branch name for a coding agent.
//
// A branch or base that begins with "-" is refused before git sees it, and
// git is given the values that come from users after `--end-of-options`
// where its subcommand reads options, so no value can become an option.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "git/git_error.hpp"
#include "git/repository.hpp"
#include "git/run_git.hpp"

namespace marlinth::git {

// Makes a worktree of the repository `folder` is in, at
// `worktrees_folder(repository, branch)`, on `branch`: the existing branch
// (`base` ignored), else a new one starting at `base` (the current commit
// when absent or empty). Gives the new worktree's folder.
//
// BadName for a branch that is empty, begins with "-", does not make one
// folder name, or that `git check-ref-format --branch` refuses or reads as
// another name (as it reads "@{-1}"), and for a base that begins with "-";
// FolderTaken when something is at the worktree's place already, except the
// half-made worktree a killed add left there, which is taken away first
// (half_made_worktree.hpp); otherwise the failures of `repository_of`, of
// that removal and of `git worktree add`. Nothing else on disk changes
// before `git worktree add` runs.
[[nodiscard]] std::expected<std::string, GitError> add_worktree(
    std::string_view folder, std::string_view branch, std::optional<std::string_view> base,
    const GitDeadlines& deadlines = {});

// The first name "agent-1", "agent-2", ... that is not a local branch and
// whose worktree place is free.
std::string next_agent_branch(const Repository& repository, const GitDeadlines& deadlines = {});

}  // namespace marlinth::git
