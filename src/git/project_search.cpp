/*
 * Looks for git repositories in the usual project folders under a home folder and returns them
 * newest first. Each project folder is listed, and its subfolders are either taken as repositories
 * or listed once more, so the search goes at most two levels down. The candidates are then sorted
 * by path, stripped of duplicates, given a time and sorted again. Folders that cannot be read
 * simply add nothing.
 */
#include "git/project_search.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "git/home.hpp"

namespace marlinth::git {
namespace {

std::string joined(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.ends_with('/')) path += '/';
  path += name;
  return path;
}

bool stat_path(const std::string& path, struct stat& status) {
  return ::stat(path.c_str(), &status) == 0;
}

bool is_directory(const std::string& path) {
  struct stat status {};
  return stat_path(path, status) && S_ISDIR(status.st_mode);
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// The first kMaxListedEntries entries of `folder` that are directories
// themselves (a symbolic link is not) and not hidden, in listing order;
// none when the folder cannot be read.
std::vector<std::string> listed_folders(const std::string& folder) {
  std::vector<std::string> entries;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return entries;
  // On success the DIR owns the descriptor and closedir closes it; only when fdopendir fails must
  // it be closed by hand.
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
  if (!dir) {
    ::close(fd);
    return entries;
  }
  // The limit counts folders kept, not entries read, so files and hidden entries do not use it up.
  while (entries.size() < kMaxListedEntries) {
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name.starts_with('.')) continue;
    std::string path = joined(folder, name);
    bool directory = entry->d_type == DT_DIR;
    // Some file systems do not report a type. lstat is used so that a link to a folder stays
    // excluded, as it is when the type is known.
    if (entry->d_type == DT_UNKNOWN) {
      struct stat status {};
      directory = ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    }
    if (directory) entries.push_back(std::move(path));
  }
  return entries;
}

ModifiedTime modified(const std::string& path, bool& found) {
  struct stat status {};
  found = stat_path(path, status);
  return {status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

}  // namespace

bool has_git_dir(std::string_view folder) {
  // A `.git` file, as a linked worktree has, does not count; a link to a directory does, since
  // stat follows it.
  return is_directory(joined(folder, ".git"));
}

ModifiedTime repository_mtime(std::string_view folder) {
  bool found = false;
  const std::string git = joined(folder, ".git");
  // The index comes first because git rewrites it when files are staged; a repository without one
  // falls back to the time of `.git` itself.
  if (auto time = modified(joined(git, "index"), found); found) return time;
  if (auto time = modified(git, found); found) return time;
  return {};
}

std::vector<std::string> found_repositories(std::string_view home) {
  std::vector<std::string> candidates;
  for (const std::string_view project_folder : DEFAULT_PROJECT_FOLDERS) {
    const std::string root = joined(home, project_folder);
    if (!is_directory(root)) continue;
    for (auto& entry : listed_folders(root)) {
      // A repository is not searched further, so repositories nested in it are not listed.
      if (has_git_dir(entry)) {
        candidates.push_back(std::move(entry));
        continue;
      }
      for (auto& inner : listed_folders(entry)) {
        if (has_git_dir(inner)) candidates.push_back(std::move(inner));
      }
    }
  }
  // By path, so that duplicates sit side by side; then newest first, paths
  // in order among equal times (the order a stable sort by time would give).
  const auto by_path = [](const std::string& a, const std::string& b) {
    return compare_paths(a, b) < 0;
  };
  std::ranges::sort(candidates, by_path);
  const auto duplicates = std::ranges::unique(candidates, same_path);
  candidates.erase(duplicates.begin(), duplicates.end());
  std::vector<std::pair<ModifiedTime, std::string>> timed;
  timed.reserve(candidates.size());
  for (auto& candidate : candidates) {
    // Each time is read once, before sorting, so the order stays consistent even if a repository
    // changes meanwhile. It is also read before the path is moved away.
    const ModifiedTime time = repository_mtime(candidate);
    timed.emplace_back(time, std::move(candidate));
  }
  std::ranges::sort(timed, [&](const auto& a, const auto& b) {
    // Times 5, 9 and 5 for "/b", "/c" and "/a" give "/c", "/a", "/b".
    return a.first != b.first ? a.first > b.first : by_path(a.second, b.second);
  });
  std::vector<std::string> found;
  found.reserve(timed.size());
  for (auto& [time, path] : timed) found.push_back(std::move(path));
  return found;
}

}  // namespace marlinth::git
