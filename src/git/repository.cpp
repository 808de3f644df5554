#include "git/repository.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "base/trim.hpp"

namespace marlinth::git {
namespace {

bool is_directory(std::string_view folder) {
  // No directory has a NUL in its name; the system call would see less.
  if (folder.find('\0') != std::string_view::npos) return false;
  struct stat status {};
  return ::stat(std::string(folder).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  return path;
}

// The main worktree's folder from the common git folder: its parent when it
// is named ".git", else (a bare repository, a separate git folder) `top`.
std::string main_folder(std::string_view common, std::string_view top) {
  common = without_trailing_slashes(common);
  const size_t slash = common.rfind('/');
  if (slash == std::string_view::npos || common.substr(slash + 1) != ".git")
    return std::string(top);
  return std::string(slash == 0 ? "/" : common.substr(0, slash));
}

struct Folders {
  std::string top;
  std::string common;
};

// Both folders in one run of git when they read back unambiguously (two
// lines: neither path holds a line feed); else, and on any failure, one run
// each, so the outcome is the same as asking one after another.
[[nodiscard]] std::expected<Folders, GitError> folders_of(std::string_view folder,
                                                          const GitDeadlines& d) {
  auto both = run_git(
      folder, {"rev-parse", "--show-toplevel", "--path-format=absolute", "--git-common-dir"},
      d.read, d.asker);
  if (both && both->ends_with('\n') && std::ranges::count(*both, '\n') == 2) {
    const std::string_view lines = *both;
    const size_t split = lines.find('\n');
    return Folders{
        std::string(base::trim_white_space(lines.substr(0, split))),
        std::string(base::trim_white_space(lines.substr(split + 1, lines.size() - split - 2)))};
  }
  auto top = git_output(folder, {"rev-parse", "--show-toplevel"}, d.read, d.asker);
  if (!top) return std::unexpected(std::move(top.error()));
  auto common = git_output(folder, {"rev-parse", "--path-format=absolute", "--git-common-dir"},
                           d.read, d.asker);
  return Folders{std::move(*top), common ? std::move(*common) : std::string()};
}

std::string head_of(std::string_view folder, const GitDeadlines& d) {
  if (auto branch =
          git_output(folder, {"symbolic-ref", "--quiet", "--short", "HEAD"}, d.read, d.asker)) {
    return std::move(*branch);
  }
  if (auto commit = git_output(folder, {"rev-parse", "--short", "HEAD"}, d.read, d.asker)) {
    return std::move(*commit);
  }
  return "HEAD";
}

}  // namespace

std::expected<Repository, GitError> repository_of(std::string_view folder,
                                                  const GitDeadlines& deadlines) {
  if (!is_directory(folder)) return std::unexpected(GitError::no_folder(folder));
  auto folders = folders_of(folder, deadlines);
  if (!folders) return std::unexpected(std::move(folders.error()));
  Repository repository;
  repository.main = main_folder(folders->common, folders->top);
  repository.top = std::move(folders->top);
  repository.head = head_of(folder, deadlines);
  return repository;
}

std::string worktree_folder_name(std::string_view branch) {
  std::string name(branch);
  std::ranges::replace(name, '/', '-');
  std::ranges::replace(name, '\\', '-');
  return name;
}

std::string worktrees_folder(const Repository& repository, std::string_view branch) {
  const std::string_view main = without_trailing_slashes(repository.main);
  const size_t slash = main.rfind('/');
  std::string_view name = slash == std::string_view::npos ? main : main.substr(slash + 1);
  if (name.empty()) name = "repository";  // main is the root
  std::string folder;
  if (slash != std::string_view::npos) folder = main.substr(0, slash + 1);
  folder += name;
  folder += ".worktrees/";
  folder += worktree_folder_name(branch);
  return folder;
}

}  // namespace marlinth::git
