/*
 * Makes a git worktree for a branch and proposes free "agent-" names. An addition goes from checks
 * on the text alone, to finding the repository, to git's own check of the name, to clearing a
 * half-made leftover, and last to the one git command that creates anything. Each step returns its
 * error at once, so a later step can rely on the earlier ones.
 */
#include "git/worktree.hpp"

#include <sys/stat.h>

#include <unordered_set>

#include <fmt/format.h>

#include "base/trim.hpp"
#include "git/git_output.hpp"
#include "git/half_made_worktree.hpp"

namespace marlinth::git {
namespace {

// Anything at the path, symbolic links followed.
bool exists_at(const std::string& path) {
  struct stat status {};
  // A link whose target is missing counts as nothing there, because stat follows it.
  return ::stat(path.c_str(), &status) == 0;
}

// check-ref-format takes no `--end-of-options`; the caller has refused
// names beginning with "-". It must print the name back unchanged: for
// forms such as "@{-1}" it prints the branch they stand for instead.
bool git_takes_branch_name(const Repository& repository, const std::string& branch,
                           const GitDeadlines& deadlines) {
  auto printed = git_output(repository.top, {"check-ref-format", "--branch", branch},
                            deadlines.read, deadlines.asker);
  return printed && *printed == branch;
}

bool branch_exists(const Repository& repository, const std::string& branch,
                   const GitDeadlines& deadlines) {
  // The full "refs/heads/" name with --verify matches that exact ref, so a tag or remote branch of
  // the same name doesn't count.
  return run_git(repository.top,
                 {"show-ref", "--verify", "--quiet", "--end-of-options", "refs/heads/" + branch},
                 deadlines.read, deadlines.asker)
      .has_value();
}

}  // namespace

std::expected<std::string, GitError> add_worktree(std::string_view folder,
                                                  std::string_view branch_text,
                                                  std::optional<std::string_view> base_text,
                                                  const GitDeadlines& deadlines) {
  const std::string branch(base::trim_white_space(branch_text));
  const std::string folder_name = worktree_folder_name(branch);
  // The leading "-" must be refused here, before git_takes_branch_name passes the name to a
  // subcommand that would read it as an option.
  if (branch.empty() || branch.starts_with('-') || folder_name == "." || folder_name == "..") {
    return std::unexpected(GitError::bad_name(branch));
  }
  auto repository = repository_of(folder, deadlines);
  if (!repository) return std::unexpected(std::move(repository.error()));
  if (!git_takes_branch_name(*repository, branch, deadlines)) {
    return std::unexpected(GitError::bad_name(branch));
  }
  std::string place = worktrees_folder(*repository, branch);
  // This must come before the check below, or a leftover that could be removed would be reported
  // as a taken folder.
  if (auto removed = remove_half_made_worktree(*repository, place, deadlines); !removed) {
    return std::unexpected(std::move(removed.error()));
  }
  if (exists_at(place)) return std::unexpected(GitError::folder_taken(place));

  std::vector<std::string> add;
  if (branch_exists(*repository, branch, deadlines)) {
    add = {"worktree", "add", "--end-of-options", place, branch};
  } else {
    // An absent base and one of only white space both become empty, which leaves the start point
    // out of the command.
    const std::string_view base = base::trim_white_space(base_text.value_or(""));
    if (base.starts_with('-')) return std::unexpected(GitError::bad_name(base));
    // The branch is the value of -b, so it stands before --end-of-options. Branch "fix" with base
    // "main" gives `worktree add -b fix --end-of-options <place> main`.
    add = {"worktree", "add", "-b", branch, "--end-of-options", place};
    if (!base.empty()) add.emplace_back(base);
  }
  auto added = git_output(repository->top, add, deadlines.checkout, deadlines.asker);
  if (!added) return std::unexpected(std::move(added.error()));
  return place;
}

std::string next_agent_branch(const Repository& repository, const GitDeadlines& deadlines) {
  std::unordered_set<std::string> taken;
  if (auto listed =
          git_output(repository.top, {"branch", "--list", "agent-*", "--format=%(refname:short)"},
                     deadlines.read, deadlines.asker)) {
    for (auto& line : listed_lines(*listed, SIZE_MAX)) taken.insert(std::move(line));
  }
  // A name must be free both as a branch and as a folder: with a branch agent-1 and something at
  // the place of agent-2, the answer is agent-3.
  for (unsigned long n = 1;; ++n) {
    std::string name = fmt::format("agent-{}", n);
    if (!taken.contains(name) && !exists_at(worktrees_folder(repository, name))) return name;
  }
}

}  // namespace marlinth::git
