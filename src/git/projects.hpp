#pragma once
// The list of repositories a `ListProjects` request gets: the request's
// current folder in detail (its branches, the worktrees on a branch and a
// free agent branch), then the folders it lists, then the repositories
// found in the usual project folders under the home folder.
//
// Only the current and the listed folders are run through git; found
// repositories are judged by their `.git` directory alone. The list holds
// at most 100 entries, each repository once.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "git/git_error.hpp"
#include "git/repository.hpp"
#include "git/run_git.hpp"
#include "ipc/protocol/replies.hpp"

namespace marlinth::git {

// Only this many listed folders are looked at, in order.
inline constexpr size_t kMaxListedProjects = 16;
// The reply's length: the current folder, the listed ones, then found ones.
inline constexpr size_t kMaxProjects = 100;
// Branches of the current repository, the most recently committed first.
inline constexpr size_t kMaxBranches = 200;

// The detailed entry of the current folder's repository: `worktree_folder`
// is `repository.top`, the folder asked about may be in a linked worktree.
// A listing git fails to give is left empty.
ipc::Project describe_project(const Repository& repository, const GitDeadlines& deadlines = {});

// Folders go through `request_folder` (a relative one is not listed). A
// folder that is missing, in no repository or that git fails on is left
// out; only NoGit, from any git run, fails the whole list. With neither a
// current nor a listed folder, git is still run once so that its absence
// is reported.
[[nodiscard]] std::expected<std::vector<ipc::Project>, GitError> list_projects(
    const std::optional<std::string>& current, const std::vector<std::string>& folders,
    const GitDeadlines& deadlines = {});

}  // namespace marlinth::git
