#pragma once
// What git says about the repository a folder is in, and where worktrees of
// its branches go.
//
// Folders are byte strings as the system spells them. Every question is put
// to git with `-C` set to the folder asked about.

#include <expected>
#include <string>
#include <string_view>

#include "git/git_error.hpp"
#include "git/run_git.hpp"

namespace marlinth::git {

struct Repository {
  std::string main;  // the main worktree's folder
  std::string top;   // the root of the worktree holding the folder asked about
  std::string head;  // the branch in use, else the short commit name, else "HEAD"
  friend bool operator==(const Repository&, const Repository&) = default;
};

// NoFolder unless `folder` is an existing directory (symbolic links
// followed); NotARepository when it is in none; git's failure otherwise
// (NoGit, Git).
[[nodiscard]] std::expected<Repository, GitError> repository_of(std::string_view folder,
                                                                const GitDeadlines& deadlines = {});

// The folder name a worktree of `branch` gets: the name with every "/" and
// "\" made "-". It must be one path component of its own; `add_worktree`
// refuses a branch for which it is empty, "." or "..".
std::string worktree_folder_name(std::string_view branch);

// "{main's name}.worktrees" beside `main` ("repository.worktrees" inside
// the root when main is the root), then `worktree_folder_name(branch)`:
// /src/app and feature/x give /src/app.worktrees/feature-x.
std::string worktrees_folder(const Repository& repository, std::string_view branch);

}  // namespace marlinth::git
