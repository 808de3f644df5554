// Making worktrees with real git: where they land, the names and bases
// refused before git can misread them, git's own messages, and a hook that
// never ends.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>

#include "git/worktree.hpp"
#include "git_fixture.hpp"
#include "wait_for.hpp"

namespace marlinth::git {
namespace {

using testing::git;
using testing::GitTest;
using testing::make_repository;

class AddWorktree : public GitTest {
 protected:
  void SetUp() override { make_repository(app()); }
  std::string app() const { return root() + "/src/app"; }
  std::string place(const std::string& name) const { return root() + "/src/app.worktrees/" + name; }
  // The result keeps git's newline, so callers compare with the name plus a newline. commit_of
  // cuts its newline off because its result is also passed to git as an argument.
  std::string branch_at(const std::string& folder) const {
    return git(folder, {"symbolic-ref", "--short", "HEAD"});
  }
  std::string commit_of(const std::string& folder) const {
    const std::string line = git(folder, {"rev-parse", "HEAD"});
    return line.substr(0, line.find('\n'));
  }
};

TEST_F(AddWorktree, NewBranchLandsBesideTheRepositoryAndOnlyOnce) {
  EXPECT_EQ(add_worktree(app(), "feature/x", std::nullopt), place("feature-x"));
  EXPECT_EQ(branch_at(place("feature-x")), "feature/x\n");
  EXPECT_EQ(commit_of(place("feature-x")), commit_of(app()));
  EXPECT_EQ(add_worktree(app(), "feature/x", std::nullopt),
            std::unexpected(GitError::folder_taken(place("feature-x"))));
}

TEST_F(AddWorktree, WorksFromInsideALinkedWorktree) {
  ASSERT_TRUE(add_worktree(app(), "one", std::nullopt));
  // The new folder goes beside the main folder, not beside the worktree the call came from.
  EXPECT_EQ(add_worktree(place("one"), "two", std::nullopt), place("two"));
}

TEST_F(AddWorktree, NamesGitWouldMisreadAreRefused) {
  // After a switch "@{-1}" means the branch left, which check-ref-format
  // prints in its place.
  git(app(), {"checkout", "--quiet", "-b", "left"});
  git(app(), {"checkout", "--quiet", "main"});
  // The last name is built with its length, 5, so that the NUL and the -f after it stay in it; as
  // a C string it would read as ok, a valid name.
  const std::string refused[] = {
      "-x",  "--force", "   ", "",          "a..b", "x.lock", "@{-1}",
      "a b", "a\nb",    "x~1", "refs/../x", "..",   ".",      std::string("ok\0-f", 5)};
  for (const std::string& name : refused) {
    // The error carries the name after trimming, which changes only the all-spaces entry.
    const std::string trimmed(name == "   " ? "" : name);
    EXPECT_EQ(add_worktree(app(), name, std::nullopt), std::unexpected(GitError::bad_name(trimmed)))
        << name;
  }
  EXPECT_EQ(git(app(), {"branch", "--list", "--format=%(refname:short)"}), "left\nmain\n");
  EXPECT_FALSE(std::filesystem::exists(root() + "/src/app.worktrees"));
}

TEST_F(AddWorktree, NamesWithQuotesAndNonAsciiLettersWork) {
  for (const std::string name : {"it's\"quoted\"", "zweig-\xC3\xBC", "f\xC3\xA9/\xE6\x97\xA5"}) {
    // Blanks around the name are trimmed off. The folder is taken from the result because the
    // slash in the last name doesn't stay a slash there.
    auto added = add_worktree(app(), "  " + name + "\t", std::nullopt);
    ASSERT_TRUE(added) << name << ": " << added.error().text();
    EXPECT_EQ(branch_at(*added), name + "\n");
  }
}

TEST_F(AddWorktree, BaseStartsANewBranchOnly) {
  const std::string first = commit_of(app());
  git(app(), {"commit", "--quiet", "--allow-empty", "--message", "second"});
  git(app(), {"branch", "existing", first});

  // HEAD is at the second commit now, so landing on first proves that the base was used. The
  // spaces around its 12 digits are trimmed.
  EXPECT_EQ(add_worktree(app(), "from-first", fmt::format(" {} ", first.substr(0, 12))),
            place("from-first"));
  EXPECT_EQ(commit_of(place("from-first")), first);

  // An existing branch is checked out as it is: the base is not looked at.
  EXPECT_EQ(add_worktree(app(), "existing", "-x"), place("existing"));
  EXPECT_EQ(commit_of(place("existing")), first);

  // The branch new doesn't exist yet, so here the base counts: trimmed to -x, it would look like
  // an option to git.
  EXPECT_EQ(add_worktree(app(), "new", " -x"), std::unexpected(GitError::bad_name("-x")));
  EXPECT_EQ(add_worktree(app(), "new", "nosuch"),
            std::unexpected(GitError::git("not a valid object name: 'nosuch'")));
  EXPECT_EQ(add_worktree(app(), "new", ""), place("new"));
  EXPECT_EQ(commit_of(place("new")), commit_of(app()));
}

TEST_F(AddWorktree, FolderProblemsComeFirst) {
  std::filesystem::create_directories(root() + "/plain");
  EXPECT_EQ(add_worktree(root() + "/plain", "x", std::nullopt),
            std::unexpected(GitError::not_a_repository(root() + "/plain")));
  EXPECT_EQ(add_worktree(root() + "/missing", "x", std::nullopt),
            std::unexpected(GitError::no_folder(root() + "/missing")));
  // Name and folder are both wrong here, and the name is what gets reported: it is checked before
  // the folder.
  EXPECT_EQ(add_worktree(root() + "/missing", "-x", std::nullopt),
            std::unexpected(GitError::bad_name("-x")));
}

TEST_F(AddWorktree, SomethingAtTheWorktreePlaceIsNeverTouched) {
  std::filesystem::create_directories(root() + "/src/app.worktrees");
  std::ofstream(place("file")) << "mine";
  std::filesystem::create_directories(root() + "/plain-target");
  // The link leads to an empty folder, which git would accept as the place for a worktree, so the
  // refusal can't be left to git. The link itself counts as something in the way.
  std::filesystem::create_symlink(root() + "/plain-target", place("linked"));
  EXPECT_EQ(add_worktree(app(), "file", std::nullopt),
            std::unexpected(GitError::folder_taken(place("file"))));
  EXPECT_EQ(add_worktree(app(), "linked", std::nullopt),
            std::unexpected(GitError::folder_taken(place("linked"))));
  std::ifstream kept(place("file"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine");
  EXPECT_EQ(git(app(), {"branch", "--list", "--format=%(refname:short)"}), "main\n");
}

TEST_F(AddWorktree, AHangingHookIsKilledAtTheDeadline) {
  const std::string pid_file = root() + "/hook.pid";
  const std::string hook = app() + "/.git/hooks/post-checkout";
  // The pid is written under another name and then moved, so that a reader finds it whole. With
  // exec, sleep keeps the shell's pid, so the number names the process that hangs.
  std::ofstream(hook) << "#!/bin/sh\necho $$ > '" << pid_file << ".new'\nmv '" << pid_file
                      << ".new' '" << pid_file << "'\nexec sleep 600\n";
  std::filesystem::permissions(hook, std::filesystem::perms::owner_all);

  const auto started = std::chrono::steady_clock::now();
  // The second deadline, 2 seconds, is the one that ends the call, as the error text shows. The 30
  // seconds below leave room for a slow machine yet stay far under the hook's 600.
  EXPECT_EQ(add_worktree(app(), "hooked", std::nullopt,
                         GitDeadlines{std::chrono::seconds(60), std::chrono::seconds(2)}),
            std::unexpected(GitError::git("git didn't finish in 2 seconds")));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));

  std::ifstream pid_text(pid_file);
  pid_t hook_pid = 0;
  ASSERT_TRUE(pid_text >> hook_pid);
  // The third field of stat is the state. A process that is gone has no file to read, and Z is one
  // that has ended but is not reaped yet; both count as killed.
  EXPECT_TRUE(test_support::wait_for("the hook to be killed", [&] {
    std::ifstream stat("/proc/" + std::to_string(hook_pid) + "/stat");
    std::string pid, name, state;
    return !(stat >> pid >> name >> state) || state == "Z";
  }));
}

TEST_F(AddWorktree, NextAgentBranchSkipsBranchesAndTakenFolders) {
  git(app(), {"branch", "agent-1"});
  git(app(), {"branch", "agent-10"});
  std::filesystem::create_directories(place("agent-2"));
  auto repository = repository_of(app());
  ASSERT_TRUE(repository);
  // agent-1 is taken by a branch and agent-2 by a folder, so 3 is the first free number. agent-10
  // doesn't push the answer to 11.
  EXPECT_EQ(next_agent_branch(*repository), "agent-3");
}

}  // namespace
}  // namespace marlinth::git
