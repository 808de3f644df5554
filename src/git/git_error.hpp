#pragma once
// The one error of the git operations: what the coordinator puts into a
// Failed reply and the client prints after "couldn't make a worktree for {}".
//
// `detail` fills the kind's template: the folder for NotARepository,
// NoFolder and FolderTaken, the refused name for BadName, git's own message
// (or the system's text when git could not start) for Git. It is always
// valid UTF-8, so it can travel in a reply.

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace marlinth::git {

enum class GitErrorKind { NoGit, NotARepository, NoFolder, FolderTaken, BadName, Git };

// The kind's message, "{}" standing for the detail.
std::string_view describe(GitErrorKind kind);

struct GitError {
  GitErrorKind kind = GitErrorKind::Git;
  std::string detail;

  static GitError no_git();
  // Folder texts and names may hold any bytes: ill-formed UTF-8 becomes U+FFFD.
  static GitError not_a_repository(std::string_view folder);
  static GitError no_folder(std::string_view folder);
  static GitError folder_taken(std::string_view folder);
  static GitError bad_name(std::string_view name);
  static GitError git(std::string_view message);

  std::string text() const;
  base::Error to_error() const;

  friend bool operator==(const GitError&, const GitError&) = default;
};

}  // namespace marlinth::git
