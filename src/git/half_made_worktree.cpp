#include "git/half_made_worktree.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "git/git_output.hpp"
#include "git/running_add.hpp"
#include "git/worktree_listing.hpp"

namespace marlinth::git {
namespace {

// What `git worktree add` writes into the lock while it works. git may
// translate it; only its own word is known to be git's.
constexpr std::string_view kInitializing = "initializing";

// The line of a worktree's `.git` file that names git's folder for it.
constexpr std::string_view kGitdirPrefix = "gitdir: ";

// HEAD as git lists a worktree whose HEAD names no commit: all zeros.
bool names_no_commit(std::string_view head) {
  return !head.empty() && std::ranges::all_of(head, [](char c) { return c == '0'; });
}

bool same_folder(const std::string& listed, const std::string& place) {
  if (listed == place) return true;
  std::error_code listed_error;
  std::error_code place_error;
  const auto listed_path = std::filesystem::weakly_canonical(listed, listed_error);
  const auto place_path = std::filesystem::weakly_canonical(place, place_error);
  return !listed_error && !place_error && listed_path == place_path;
}

// Whether git has checked a tree out into the worktree: it writes the index
// only after the tree's files, so a worktree without one has none of them.
// The index lies in git's own folder for the worktree, which the folder's
// `.git` file names; without that file nothing was checked out either.
bool has_index(const std::string& place) {
  std::ifstream dot_git(place + "/.git");
  std::string line;
  if (!std::getline(dot_git, line) || !line.starts_with(kGitdirPrefix)) return false;
  std::filesystem::path admin(line.substr(kGitdirPrefix.size()));
  if (admin.is_relative()) admin = std::filesystem::path(place) / admin;
  std::error_code error;
  return std::filesystem::exists(admin / "index", error) || error;
}

// git's lock, and HEAD naming no commit or a commit not yet checked out.
bool left_by_killed_add(const ListedWorktree& worktree, const std::string& place) {
  return worktree.lock_reason == kInitializing &&
         (names_no_commit(worktree.head) || !has_index(place));
}

// Missing, empty, or holding only a `.git` file (not a folder or a link,
// which would be something else's).
bool holds_nothing_of_the_users(const std::string& place) {
  struct stat status {};
  if (::lstat(place.c_str(), &status) != 0) return errno == ENOENT;
  if (!S_ISDIR(status.st_mode)) return false;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(place, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->path().filename() != ".git" ||
        entry->symlink_status(error).type() != std::filesystem::file_type::regular) {
      return false;
    }
  }
  return !error;
}

// False when anything else has come into the folder meanwhile.
bool remove_folder(const std::string& place) {
  if (::unlink((place + "/.git").c_str()) != 0 && errno != ENOENT) return false;
  return ::rmdir(place.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

std::expected<void, GitError> remove_half_made_worktree(const Repository& repository,
                                                        const std::string& place,
                                                        const GitDeadlines& deadlines) {
  auto listing = worktree_listing(repository.top, deadlines);
  if (!listing) return {};
  const auto worktrees = listed_worktrees(listing->text, listing->form);
  const auto leftover = std::ranges::find_if(worktrees, [&](const ListedWorktree& worktree) {
    return same_folder(worktree.folder, place);
  });
  if (leftover == worktrees.end() || !left_by_killed_add(*leftover, place) ||
      !holds_nothing_of_the_users(place)) {
    return {};
  }
  std::vector<std::string> folders;
  for (const ListedWorktree& worktree : worktrees) folders.push_back(worktree.folder);
  if (worktree_add_running(folders) || !remove_folder(place)) return {};
  // The folder is gone, so git drops only its record, as quick as a read.
  // It is named as git lists it, so that git finds it without its folder.
  auto removed =
      run_git(repository.top,
              {"worktree", "remove", "--force", "--force", "--end-of-options", leftover->folder},
              deadlines.read, deadlines.asker);
  if (!removed) return std::unexpected(std::move(removed.error()));
  return {};
}

}  // namespace marlinth::git
