/*
 * Builds the project list by asking git about the requested folders on a few threads, then merging
 * the outcomes on the calling thread in request order. Each lookup writes only its own slot, and
 * merging starts after every helper is joined, so no lock is needed. Repositories found under the
 * home folder are added last and only fill the room left. A missing git fails the whole list,
 * while other lookup errors only drop their folder.
 */
#include "git/projects.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

#include "base/utf8.hpp"
#include "git/git_output.hpp"
#include "git/home.hpp"
#include "git/project_search.hpp"
#include "git/worktree.hpp"
#include "git/worktree_listing.hpp"
#include "logging/thread.hpp"

namespace marlinth::git {
namespace {

// git runs for the requested folders at most this many at a time: most of
// each run is process start and repository open, which overlap well, while
// a request must not flood a small machine with processes.
constexpr size_t kParallelGitRuns = 4;

// The texts are made valid UTF-8 with loss, so an entry cannot be used to get back to the folder
// on disk; ProjectList keeps the system's spelling beside it.
ipc::Project plain_entry(std::string_view folder, bool requested) {
  ipc::Project project;
  project.repo_folder = base::utf8_lossy(folder);
  project.repo_display = tilde_path(folder);
  project.worktree_folder = project.repo_folder;
  project.asked = requested;
  return project;
}

// One requested folder: its repository, and for the current folder its
// detailed entry.
struct Lookup {
  Lookup(std::string folder, bool detailed) : folder(std::move(folder)), detailed(detailed) {}

  std::string folder;
  bool detailed;
  // Until run() returns this holds an empty Repository rather than an error, since that is how
  // std::expected default-constructs.
  std::expected<Repository, GitError> repository;  // set by run()
  // Set only for a detailed lookup whose repository was found; list_projects tells the current
  // folder's entry by it.
  std::optional<ipc::Project> project;

  void run(const GitDeadlines& deadlines) {
    auto checked = request_folder(folder);
    if (!checked) {
      repository = std::unexpected(std::move(checked.error()));
      return;
    }
    repository = repository_of(*checked, deadlines);
    if (repository && detailed) project = describe_project(*repository, deadlines);
  }
};

// Runs every lookup, several at a time; each one's outcome stays in its slot.
void run_lookups(std::vector<Lookup>& lookups, const GitDeadlines& deadlines) {
  std::atomic<size_t> next{0};
  const auto work = [&] {
    // The shared counter hands each index to exactly one thread. A thread stops at its first index
    // past the end, so a slow lookup holds up only the thread running it.
    for (size_t i = next++; i < lookups.size(); i = next++) lookups[i].run(deadlines);
  };
  std::vector<std::thread> helpers;
  const size_t workers = std::min(kParallelGitRuns, lookups.size());
  // Counting starts at 1 because the calling thread works too: 6 lookups give 3 helpers plus the
  // caller, and one lookup or none starts no thread.
  for (size_t i = 1; i < workers; ++i)
    helpers.push_back(logging::start_thread("git projects", work));
  work();
  // The helpers hold references to `next`, `work` and `lookups`, so they must end before this
  // function returns.
  for (auto& helper : helpers) helper.join();
}

class ProjectList {
 public:
  // Checked only for found repositories: the requested ones are at most 1 + 16, well below the
  // limit.
  bool full() const { return projects_.size() >= kMaxProjects; }

  bool holds(std::string_view folder) const {
    return std::ranges::any_of(folders_,
                               [&](const std::string& f) { return same_path(f, folder); });
  }

  // Does not look for duplicates; the caller asks holds() first unless the list is still empty.
  void add(std::string folder, ipc::Project project) {
    folders_.push_back(std::move(folder));
    projects_.push_back(std::move(project));
  }

  std::vector<ipc::Project> take() && { return std::move(projects_); }

 private:
  std::vector<std::string> folders_;  // each entry's folder as the system spells it
  std::vector<ipc::Project> projects_;
};

// The worktrees on a branch, none when git cannot list them.
std::vector<WorktreeBranch> worktrees_on_branches(const std::string& top,
                                                  const GitDeadlines& deadlines) {
  auto listing = worktree_listing(top, deadlines);
  if (!listing) return {};
  return worktree_branches(listing->text, listing->form);
}

}  // namespace

ipc::Project describe_project(const Repository& repository, const GitDeadlines& deadlines) {
  ipc::Project project = plain_entry(repository.main, true);
  // Asked from /src/app.worktrees/feature-x, the entry names /src/app as the repository and the
  // linked worktree here.
  project.worktree_folder = base::utf8_lossy(repository.top);
  project.detailed = true;
  project.branch = base::utf8_lossy(repository.head);
  if (auto listed = git_output(
          repository.top,
          {"for-each-ref", "--sort=-committerdate", "--format=%(refname:short)", "refs/heads"},
          deadlines.read, deadlines.asker)) {
    for (const auto& line : listed_lines(*listed, kMaxBranches)) {
      project.branches.push_back(base::utf8_lossy(line));
    }
  }
  for (const auto& [branch, folder] : worktrees_on_branches(repository.top, deadlines)) {
    project.worktrees.emplace_back(base::utf8_lossy(branch), base::utf8_lossy(folder));
  }
  project.agent_branch = next_agent_branch(repository, deadlines);
  return project;
}

std::expected<std::vector<ipc::Project>, GitError> list_projects(
    const std::optional<std::string>& current, const std::vector<std::string>& folders,
    const GitDeadlines& deadlines) {
  std::vector<Lookup> lookups;
  // The current folder goes first, so that its detailed entry is in place before a listed folder
  // of the same repository is compared with it.
  if (current) lookups.emplace_back(*current, true);
  for (size_t i = 0; i < std::min(folders.size(), kMaxListedProjects); ++i) {
    lookups.emplace_back(folders[i], false);
  }
  run_lookups(lookups, deadlines);

  ProjectList list;
  for (auto& lookup : lookups) {
    if (!lookup.repository) {
      if (lookup.repository.error().kind == GitErrorKind::NoGit) {
        return std::unexpected(GitError::no_git());
      }
      continue;
    }
    const std::string& main = lookup.repository->main;
    if (lookup.project) {
      list.add(main, std::move(*lookup.project));
    } else if (!list.holds(main)) {
      // Lookups are compared by main folder, so two listed worktrees of one repository give a
      // single entry.
      list.add(main, plain_entry(main, true));
    }
  }
  if (const auto home = home_folder()) {
    for (auto& found : found_repositories(*home)) {
      // Found repositories come most recently modified first, so the limit cuts off those
      // untouched the longest.
      if (list.full()) break;
      if (!list.holds(found)) list.add(found, plain_entry(found, false));
    }
  }
  if (lookups.empty()) {
    // Only NoGit matters here; any other failure of this run still returns the found repositories.
    auto version = run_git(".", {"--version"}, deadlines.read, deadlines.asker);
    if (!version && version.error().kind == GitErrorKind::NoGit) {
      return std::unexpected(GitError::no_git());
    }
  }
  return std::move(list).take();
}

}  // namespace marlinth::git
