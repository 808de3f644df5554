// The project list with real git: the current repository in detail, the
// listed folders, and the repositories found under the home folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "child_process.hpp"
#include "git/projects.hpp"
#include "git_fixture.hpp"

namespace marlinth::git {
namespace {

using testing::git;
using testing::GitTest;
using testing::make_repository;

// Runs the project list against repositories made in a private folder and checks what comes back
// and in what order: the current repository first, then the listed folders, then what the search
// under the home folder finds. Repositories that git must answer for are really made, while those
// only the search should see are bare `.git` folders with a chosen modification time, which sets
// their place in the result. Tests that change PATH or the git variables first make their
// repositories with the untouched environment.
std::vector<std::string> folders_of(const std::vector<ipc::Project>& projects) {
  std::vector<std::string> folders;
  for (const auto& p : projects) folders.push_back(p.repo_folder);
  return folders;
}

// Gives the path the modification time `seconds` after the epoch.
void set_mtime(const std::string& path, int64_t seconds) {
  // Access and modification time are both set. The assertion below needs a function returning
  // void, and it ends only this helper, not the calling test.
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The git that PATH finds now, before a test puts a stand-in ahead of it.
std::string real_git_path() {
  const char* path = std::getenv("PATH");
  // An unset PATH is read as an empty one, since a view can't be made from a null pointer.
  std::string_view rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const std::string_view folder = rest.substr(0, rest.find(':'));
    const std::string candidate = std::string(folder) + "/git";
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    // The colon goes with its folder, except after the last one, where there is none: for `/a:/b`
    // this removes 3 characters, then min(2, 3) = 2, and the loop ends.
    rest.remove_prefix(std::min(rest.size(), folder.size() + 1));
  }
  return "";
}

class ListProjects : public GitTest {
 protected:
  std::string code() const { return home() + "/Code"; }
  // A folder the search takes for a repository: it has a `.git` directory.
  std::string found_repository(const std::string& path, int64_t seconds = 1000) {
    std::filesystem::create_directories(path + "/.git");
    // Set after the folder is made, and to be set again by a test that adds a file to it, since a
    // new entry changes a folder's modification time.
    set_mtime(path + "/.git", seconds);
    return path;
  }
};

TEST_F(ListProjects, CurrentFolderInALinkedWorktreeIsDescribed) {
  const std::string app = code() + "/app";
  make_repository(app);
  const std::string linked = code() + "/app.worktrees/feature-x";
  git(app, {"worktree", "add", "--quiet", "-b", "feature/x", linked});
  // On no branch, so it must be missing from the worktrees expected below.
  git(app, {"worktree", "add", "--quiet", "--detach", code() + "/app.worktrees/detached"});
  // Takes the first agent name, which makes agent-2 the one to offer.
  git(app, {"branch", "agent-1"});

  auto projects = list_projects(linked, {});
  ASSERT_TRUE(projects);
  // The search finds app again, and no worktree: theirs are .git files.
  ASSERT_EQ(projects->size(), 1u);
  const ipc::Project& current = projects->front();
  EXPECT_EQ(current.repo_folder, app);
  EXPECT_EQ(current.repo_display, "~/Code/app");
  EXPECT_EQ(current.worktree_folder, linked);
  EXPECT_TRUE(current.asked);
  EXPECT_TRUE(current.detailed);
  EXPECT_EQ(current.branch, "feature/x");
  EXPECT_EQ(current.worktrees, (std::vector<std::pair<std::string, std::string>>{
                                   {"main", app}, {"feature/x", linked}}));
  EXPECT_EQ(current.agent_branch, "agent-2");
  // The three branches point at the same commit, so ordering by commit time leaves their order
  // open; sorting a copy makes the comparison exact.
  std::vector<std::string> branches = current.branches;
  std::ranges::sort(branches);
  EXPECT_EQ(branches, (std::vector<std::string>{"agent-1", "feature/x", "main"}));
}

TEST_F(ListProjects, BranchesAreTheTwoHundredMostRecentlyCommitted) {
  const std::string app = root() + "/app";
  make_repository(app);
  // 1,000 branches, each on a commit of its own a minute after the one
  // before, written in shuffled order so that no listing order is by chance
  // the answer.
  std::string stream;
  for (int i = 0; i < 1000; ++i) {
    // 7919 shares no factor with 1000, so n takes each value from 0 to 999 once: 0, 919, 838 and
    // so on.
    const int n = (i * 7919) % 1000;
    // No `from` line is given, so each branch gets a root commit of its own, with a time that
    // grows with n.
    stream += fmt::format("commit refs/heads/b{:04}\ncommitter T <t@x> {} +0000\ndata 1\nx\n\n", n,
                          1600000000 + n * 60);
  }
  std::ofstream(root() + "/stream") << stream;
  // The word after the script becomes `$0`, which makes the repository `$1` and the stream `$2`;
  // passed as arguments, the paths are never parsed as shell text.
  test_support::ChildProcess import("bash", {"-c", "git -C \"$1\" fast-import --quiet <\"$2\"",
                                             "import", app, root() + "/stream"});
  ASSERT_EQ(import.wait_exit(), 0) << import.read_stderr();

  auto repository = repository_of(app);
  ASSERT_TRUE(repository);
  const ipc::Project project = describe_project(*repository);
  ASSERT_EQ(project.branches.size(), 200u);
  EXPECT_EQ(project.branches.front(), "main");  // committed now, after every b branch
  // main takes one of the 200 places, so the rest run from b0999 at index 1 down to b0801 at index
  // 199.
  for (size_t i = 1; i < 200; ++i) {
    EXPECT_EQ(project.branches[i], fmt::format("b{:04}", 1000 - i)) << i;
  }
}

TEST_F(ListProjects, AWorktreeFolderNamedWithALineFeedKeepsItsOwnBranch) {
  const std::string app = root() + "/app";
  make_repository(app);
  // Read line by line, this name would end the folder at `/w` and claim the branch "forged"; the
  // whole name must come back, with "real".
  const std::string forged = root() + "/w\nbranch refs/heads/forged\nworktree /evil";
  git(app, {"worktree", "add", "--quiet", "-b", "real", forged});
  auto repository = repository_of(app);
  ASSERT_TRUE(repository);
  EXPECT_EQ(describe_project(*repository).worktrees,
            (std::vector<std::pair<std::string, std::string>>{{"main", app}, {"real", forged}}));
}

// git before 2.36 has no -z for `worktree list`: the line-ended listing
// serves, without the folders whose names hold a line feed.
TEST_F(ListProjects, WorktreesAreListedByAGitThatRefusesZeroEndedFields) {
  const std::string app = root() + "/app";
  make_repository(app);
  const std::string linked = root() + "/linked";
  git(app, {"worktree", "add", "--quiet", "-b", "feature/x", linked});
  git(app, {"worktree", "add", "--quiet", "-b", "real",
            root() + "/w\nbranch refs/heads/forged\nworktree /evil"});
  git(app, {"worktree", "add", "--quiet", "-b", "spilled", root() + "/a\nb"});

  const std::string real_git = real_git_path();
  ASSERT_FALSE(real_git.empty());
  const std::string bin = root() + "/old-git-bin";
  std::filesystem::create_directories(bin);
  // Refuses a call in which some argument is exactly `-z`, with git's message and its usage exit
  // code 129, and hands the others unchanged to the real git.
  std::ofstream(bin + "/git")
      << "#!/bin/sh\n"
         "for a in \"$@\"; do\n"
         "  if [ \"$a\" = -z ]; then echo \"error: unknown switch \\`z'\" >&2; "
         "exit 129; fi\n"
         "done\n"
         "exec '"
      << real_git << "' \"$@\"\n";
  std::filesystem::permissions(bin + "/git", std::filesystem::perms::owner_all);
  set_env("PATH", bin + ":" + std::getenv("PATH"));

  auto repository = repository_of(app);
  ASSERT_TRUE(repository);
  // Of the four worktrees, the two with a line feed in their names are left out, and neither /evil
  // nor the cut-off names appear in their place.
  EXPECT_EQ(
      describe_project(*repository).worktrees,
      (std::vector<std::pair<std::string, std::string>>{{"main", app}, {"feature/x", linked}}));
}

TEST_F(ListProjects, ListedFoldersComeOnceEachAndOnlyTheFirstSixteen) {
  std::vector<std::string> repositories;
  for (int i = 0; i < 18; ++i) {
    repositories.push_back(root() + fmt::format("/r{:02}", i));
    make_repository(repositories.back());
  }
  std::filesystem::create_directories(root() + "/r00/sub");
  // These six entries use up places in the limit of sixteen even though only r01 adds a project.
  // The repositories r02 and on follow, so the sixteenth entry is r11 and r12 to r17 are not
  // looked at.
  std::vector<std::string> listed = {
      root() + "/r00/sub",  // the current repository again
      root() + "/r01",      // listed twice, the second time spelt differently
      root() + "//r01/",    //
      root() + "/missing",  // left out, as are the next two
      root() + "/plain",    //
      "r02",                // relative: not looked up in the coordinator's folder
  };
  std::filesystem::create_directories(root() + "/plain");
  for (int i = 2; i < 18; ++i) listed.push_back(repositories[i]);  // r11 is the 16th listed

  auto projects = list_projects(root() + "/r00", listed);
  ASSERT_TRUE(projects);
  std::vector<std::string> expected = {root() + "/r00", root() + "/r01"};
  for (int i = 2; i <= 11; ++i) expected.push_back(repositories[i]);
  EXPECT_EQ(folders_of(*projects), expected);
  // Starts at 1 because the first project is the current one, described in detail; a listed one
  // carries only its folders.
  for (size_t i = 1; i < projects->size(); ++i) {
    const ipc::Project& p = (*projects)[i];
    EXPECT_TRUE(p.asked);
    EXPECT_FALSE(p.detailed);
    EXPECT_EQ(p.worktree_folder, p.repo_folder);
    EXPECT_EQ(p.branch, "");
    EXPECT_TRUE(p.branches.empty() && p.worktrees.empty() && p.agent_branch.empty());
  }
}

TEST_F(ListProjects, SearchFindsRepositoriesNewestFirstAndStopsAtAHundred) {
  // 300 repositories one and two levels down, with distinct times.
  for (int i = 0; i < 150; ++i) found_repository(code() + fmt::format("/a{:03}", i), 1000 + i);
  for (int i = 0; i < 150; ++i) {
    found_repository(home() + fmt::format("/src/group/b{:03}", i), 2000 + i);
  }
  const std::string listed = root() + "/listed";
  make_repository(listed);

  // Five mentions of one folder make one project, leaving 99 places for the search. The b group
  // has the later times, so it fills them from b149 down to b051 and no a repository gets in.
  auto projects = list_projects(std::nullopt, {listed, listed, listed, listed, listed});
  ASSERT_TRUE(projects);
  ASSERT_EQ(projects->size(), 100u);
  EXPECT_EQ(projects->front().repo_folder, listed);
  EXPECT_EQ((*projects)[1].repo_folder, home() + "/src/group/b149");
  EXPECT_EQ((*projects)[1].repo_display, "~/src/group/b149");
  EXPECT_EQ((*projects)[99].repo_folder, home() + "/src/group/b051");
  EXPECT_FALSE((*projects)[1].asked);
  EXPECT_FALSE((*projects)[1].detailed);
}

TEST_F(ListProjects, SearchTakesOnlyRealGitFolders) {
  // Equal times, made in reverse, so that the order expected below can come only from comparing
  // the paths.
  found_repository(code() + "/equal-b", 500);
  found_repository(code() + "/equal-a", 500);
  found_repository(code() + "/newer", 900);
  found_repository(home() + "/elsewhere/linked-target", 950);
  std::filesystem::create_directory_symlink(home() + "/elsewhere/linked-target",
                                            code() + "/linked");
  // The entries to be passed over mostly have late times, such as 990 here and 999 for
  // `Unlisted/u`, so one taken by mistake would show up at the head of the list.
  found_repository(code() + "/.hidden", 990);
  std::filesystem::create_directories(code() + "/worktree");
  std::ofstream(code() + "/worktree/.git") << "gitdir: /somewhere\n";
  std::filesystem::create_directories(code() + "/deep/er/x/.git");  // three levels down
  std::filesystem::create_directories(code() + "/sub/.git-not");
  found_repository(home() + "/Projects/p", 100);
  found_repository(home() + "/source/repos/s", 200);
  found_repository(home() + "/Unlisted/u", 999);
  // The index's time counts before the .git folder's.
  found_repository(code() + "/indexed");
  std::ofstream(code() + "/indexed/.git/index") << "";
  set_mtime(code() + "/indexed/.git/index", 800);
  // Comes after the index is written, which would renew the folder's time. Were 10 the time that
  // counted, this repository would be last, behind the one at 100; with the index's 800 it is
  // second.
  set_mtime(code() + "/indexed/.git", 10);

  auto projects = list_projects(std::nullopt, {});
  ASSERT_TRUE(projects);
  EXPECT_EQ(folders_of(*projects),
            (std::vector<std::string>{code() + "/newer", code() + "/indexed", code() + "/equal-a",
                                      code() + "/equal-b", home() + "/source/repos/s",
                                      home() + "/Projects/p"}));
}

TEST_F(ListProjects, NoGitOnThePathFailsTheWholeList) {
  const std::string app = code() + "/app";
  make_repository(app);
  std::filesystem::create_directories(root() + "/empty-bin");
  set_env("PATH", root() + "/empty-bin");
  const auto no_git = std::unexpected(GitError::no_git());
  EXPECT_EQ(list_projects(app, {}), no_git);
  EXPECT_EQ(list_projects(std::nullopt, {app}), no_git);
  // Fails even with no folder named, although the search alone would have found app.
  EXPECT_EQ(list_projects(std::nullopt, {}), no_git);
  EXPECT_EQ(no_git.error().text(), "git wasn't found; install it, or put it on the PATH");
  // A listed folder that is not there is left out before git is run, and
  // the search needs no git.
  auto found = list_projects(std::nullopt, {root() + "/missing"});
  ASSERT_TRUE(found);
  EXPECT_EQ(folders_of(*found), std::vector<std::string>{app});
}

TEST_F(ListProjects, RepositoryVariablesOfTheCallerAreIgnored) {
  const std::string app = root() + "/app";
  const std::string other = root() + "/other";
  make_repository(app);
  make_repository(other);
  // git obeys these over the folder it is run in, so if they reached it, both folders checked
  // below would be those of `other`.
  set_env("GIT_DIR", other + "/.git");
  set_env("GIT_WORK_TREE", other);
  auto projects = list_projects(app, {});
  ASSERT_TRUE(projects);
  ASSERT_EQ(projects->size(), 1u);
  EXPECT_EQ(projects->front().repo_folder, app);
  EXPECT_EQ(projects->front().worktree_folder, app);
}

}  // namespace
}  // namespace marlinth::git
