// What repository_of learns from real git for the folders users work in,
// and where worktrees of a repository go.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "git/repository.hpp"
#include "git_fixture.hpp"

namespace marlinth::git {

// gtest calls this to print a Repository when a comparison fails. It is found by
// argument-dependent lookup, so it has to stay in the namespace of Repository: in the unnamed
// namespace below it would be missed.
void PrintTo(const Repository& r, std::ostream* out) {
  *out << "{main " << r.main << ", top " << r.top << ", head " << r.head << "}";
}

namespace {

using testing::git;
using testing::GitTest;
using testing::make_repository;

class RepositoryOf : public GitTest {
 protected:
  void SetUp() override { make_repository(app()); }
  std::string app() const { return root() + "/src/app"; }
};

TEST_F(RepositoryOf, MainWorktreeAndItsSubfolders) {
  const Repository expected{app(), app(), "main"};
  EXPECT_EQ(repository_of(app()), expected);
  std::filesystem::create_directories(app() + "/lib/x");
  EXPECT_EQ(repository_of(app() + "/lib/x"), expected);
}

TEST_F(RepositoryOf, LinkedWorktreeHasItsOwnTopAndTheMainFolder) {
  const std::string linked = root() + "/src/app.worktrees/feature-x";
  git(app(), {"worktree", "add", "--quiet", "-b", "feature/x", linked});
  std::filesystem::create_directories(linked + "/docs");
  EXPECT_EQ(repository_of(linked + "/docs"), (Repository{app(), linked, "feature/x"}));
}

TEST_F(RepositoryOf, DetachedHeadIsNamedByItsShortCommit) {
  git(app(), {"checkout", "--quiet", "--detach"});
  const std::string commit = git(app(), {"rev-parse", "--short", "HEAD"});
  // rev-parse ends its line with a newline, which is cut off here. Git is asked for the short form
  // because it chooses how many digits keep it unique.
  EXPECT_EQ(repository_of(app()), (Repository{app(), app(), commit.substr(0, commit.size() - 1)}));
}

TEST_F(RepositoryOf, UnbornBranchIsStillNamed) {
  const std::string fresh = root() + "/src/fresh";
  std::filesystem::create_directories(fresh);
  git(fresh, {"init", "--quiet", "--initial-branch", "start"});
  // There is no commit yet for HEAD to resolve to, so the name has to come from the branch HEAD
  // points at.
  EXPECT_EQ(repository_of(fresh), (Repository{fresh, fresh, "start"}));
}

TEST_F(RepositoryOf, SeparateGitFolderMakesTheTopTheMainFolder) {
  // A `.git` file pointing at a git folder that is not named ".git".
  const std::string work = root() + "/src/work";
  std::filesystem::create_directories(work);
  git(work, {"init", "--quiet", "--separate-git-dir", root() + "/store.git"});
  ASSERT_TRUE(std::filesystem::is_regular_file(work + "/.git"));
  // The folder holding store.git is root(), which is not the worktree, so the main folder can't be
  // derived from it.
  EXPECT_EQ(repository_of(work), (Repository{work, work, "main"}));
}

TEST_F(RepositoryOf, FailuresSayWhatIsWrong) {
  const std::string bare = root() + "/src/bare.git";
  std::filesystem::create_directories(bare);
  git(bare, {"init", "--quiet", "--bare"});
  std::filesystem::create_directories(root() + "/plain");
  std::ofstream(root() + "/file") << "x";
  struct Case {
    std::string folder;
    GitError error;
  };
  // The last folder holds a NUL byte, kept by giving the length 3. Cut off at the NUL it would
  // name app(), a real repository, so it has to be refused, with the whole string in the error. A
  // plain file counts as no folder.
  const Case cases[] = {
      {bare, GitError::git("this operation must be run in a work tree")},
      {root() + "/plain", GitError::not_a_repository(root() + "/plain")},
      {root() + "/missing", GitError::no_folder(root() + "/missing")},
      {root() + "/file", GitError::no_folder(root() + "/file")},
      {"", GitError::no_folder("")},
      {app() + std::string("\0/x", 3), GitError::no_folder(app() + std::string("\0/x", 3))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(repository_of(c.folder), std::unexpected(c.error)) << c.folder;
  }
}

TEST(WorktreesFolder, SitsBesideTheMainFolder) {
  struct Case {
    std::string main;
    std::string branch;
    std::string folder;
  };
  // In the second row the trailing slash is dropped, and the backslash and the slash in the branch
  // both become dashes, giving a-b-c. The root folder has no name of its own, so "repository" is
  // used.
  const Case cases[] = {
      {"/src/app", "feature/x", "/src/app.worktrees/feature-x"},
      {"/src/app/", "a\\b/c", "/src/app.worktrees/a-b-c"},
      {"/app", "x", "/app.worktrees/x"},
      {"/", "x", "/repository.worktrees/x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(worktrees_folder(Repository{c.main, c.main, "main"}, c.branch), c.folder) << c.main;
  }
}

}  // namespace
}  // namespace marlinth::git
