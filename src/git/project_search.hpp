#pragma once
// Finding repositories in the usual project folders under the home folder,
// without running git: a folder is a repository when it holds a `.git`
// directory. The search is bounded: 11 project folders, two levels below
// each, at most 500 qualifying entries taken from any one listing.

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace marlinth::git {

// Searched in this order, each under the home folder.
inline constexpr std::array<std::string_view, 11> DEFAULT_PROJECT_FOLDERS = {
    "Code",  "code", "src", "Developer", "Projects",    "projects",
    "repos", "git",  "dev", "work",      "source/repos"};

// Of a listing, only this many entries that are directories (not symbolic
// links) and not hidden are looked at: a folder of thousands of checkouts
// must not turn one request into a scan of the disk.
inline constexpr size_t kMaxListedEntries = 500;

// FOLDER/.git exists and is a directory (symbolic links followed); the
// `.git` file of a linked worktree or a submodule does not count.
bool has_git_dir(std::string_view folder);

struct ModifiedTime {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  friend auto operator<=>(const ModifiedTime&, const ModifiedTime&) = default;
};

// The modification time of FOLDER/.git/index, else of FOLDER/.git, else the
// epoch: when the repository was last worked in.
ModifiedTime repository_mtime(std::string_view folder);

// The repositories in the project folders under `home`: entries of a
// project folder with a `.git` directory, and for other entries their own
// entries with one. Without duplicates, the most recently modified first,
// paths in ascending order among equal times. Unreadable folders are skipped.
std::vector<std::string> found_repositories(std::string_view home);

}  // namespace marlinth::git
