// A `git worktree add` killed while it makes the worktree, with real git.
// git is held at a point of its work by a configuration file it must read
// there, a named pipe nobody writes, and killed as the coordinator kills it
// when the client that asked goes away. Asked again, the worktree is made,
// whatever point git was killed at; a leftover that holds anything of the
// user's, or that a running git is still making, stays as it is.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "base/unique_fd.hpp"
#include "git/worktree.hpp"
#include "git_fixture.hpp"
#include "wait_for.hpp"

namespace marlinth::git {
namespace {

namespace fs = std::filesystem;
using testing::git;
using testing::GitTest;
using testing::make_repository;

// Where git is held: in the child that first points the new worktree's HEAD
// at the branch (HEAD names no commit yet), or in the one that checks the
// tree out (HEAD names the branch's commit, no file is out yet).
enum class HeldAt { PointingHead, CheckingOut };

std::string read_file(const std::string& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

class HalfMadeWorktree : public GitTest {
 protected:
  void SetUp() override {
    make_repository(app());
    std::ofstream(app() + "/readme") << "hello\n";
    git(app(), {"add", "readme"});
    git(app(), {"commit", "--quiet", "--message", "readme"});
  }

  std::string app() const { return root() + "/src/app"; }
  std::string place() const { return root() + "/src/app.worktrees/feature"; }
  // git's own folder for the worktree, holding its HEAD and its lock.
  std::string record() const { return app() + "/.git/worktrees/feature"; }
  std::string pipe() const { return root() + "/held.gitconfig"; }
  std::string waited_on() const { return pipe() + ".old"; }

  // Every git that works on the new worktree at `at` waits on the pipe.
  void hold_git(HeldAt at) {
    ASSERT_EQ(::mkfifo(pipe().c_str(), 0600), 0);
    const std::string condition =
        at == HeldAt::PointingHead ? "gitdir:**/worktrees/feature" : "onbranch:feature";
    git(app(), {"config", "includeIf." + condition + ".path", pipe()});
  }

  bool held_at(HeldAt at) const {
    if (at == HeldAt::PointingHead) return fs::exists(record() + "/commondir");
    return read_file(record() + "/HEAD") == "ref: refs/heads/feature\n";
  }

  // Later runs of git read an empty file in the pipe's place.
  void release_git() {
    fs::rename(pipe(), waited_on());
    std::ofstream(pipe()).flush();
  }

  // The git waiting on the pipe reads its end.
  void let_waiting_git_go() {
    base::UniqueFd writer;
    EXPECT_TRUE(test_support::wait_for("git to wait on the pipe", [&] {
      writer.reset(::open(waited_on().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
      return writer.valid();
    }));
  }

  // Starts making the worktree of a new branch "feature" for a client,
  // holds git at `at` and has it killed there by that client's going.
  void kill_add_held_at(HeldAt at) {
    hold_git(at);
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    base::UniqueFd asker(ends[0]);
    base::UniqueFd client(ends[1]);
    std::expected<std::string, GitError> outcome;
    std::thread add([&] {
      outcome = add_worktree(app(), "feature", std::nullopt, GitDeadlines{.asker = asker.get()});
    });
    EXPECT_TRUE(test_support::wait_for("git to be held", [&] { return held_at(at); }));
    client.reset();
    add.join();
    EXPECT_EQ(outcome, std::unexpected(GitError::git(kAskerGone)));
    release_git();
  }

  std::string listed() const { return git(app(), {"worktree", "list", "--porcelain"}); }

  // The worktree made, on its branch, with the branch's files, unlocked,
  // and git's the only record of it.
  void expect_made(const std::expected<std::string, GitError>& added) const {
    ASSERT_TRUE(added) << added.error().text();
    EXPECT_EQ(*added, place());
    EXPECT_EQ(git(place(), {"symbolic-ref", "--short", "HEAD"}), "feature\n");
    EXPECT_EQ(read_file(place() + "/readme"), "hello\n");
    EXPECT_EQ(listed().find("locked"), std::string::npos) << listed();
    std::vector<std::string> records;
    for (const auto& entry : fs::directory_iterator(app() + "/.git/worktrees")) {
      records.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(records, std::vector<std::string>{"feature"});
  }

  // Every path under the worktree's folder with its file's bytes.
  std::map<std::string, std::string> folder_contents() const {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(place())) {
      contents[fs::relative(entry.path(), place()).string()] =
          entry.is_regular_file() ? read_file(entry.path().string()) : "(folder)";
    }
    return contents;
  }
};

TEST_F(HalfMadeWorktree, KilledAddLeavesGitsLockedLeftover) {
  kill_add_held_at(HeldAt::PointingHead);
  EXPECT_NE(listed().find("worktree " + place() +
                          "\nHEAD 0000000000000000000000000000000000000000\ndetached\n"
                          "locked initializing\n"),
            std::string::npos)
      << listed();
  EXPECT_EQ(folder_contents(),
            (std::map<std::string, std::string>{{".git", "gitdir: " + record() + "\n"}}));
}

// Where git was really killed, and the files it had not written yet: git
// writes the folder, then its `.git`, HEAD and commondir, one right after
// another, before pointing HEAD; the rows that remove files stand for kills
// a moment sooner. The last but one row is a kill after HEAD names the
// branch's commit and before any file is out, the last this leftover's own
// removal killed between the folder and git's record.
struct KillPoint {
  std::string name;
  HeldAt killed_at;
  std::vector<std::string> unwritten;  // in the folder that holds the repository
};

void PrintTo(const KillPoint& point, std::ostream* out) {
  *out << point.name;
}

class KilledAdd : public HalfMadeWorktree, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(KilledAdd, IsMadeWhenAskedAgain) {
  kill_add_held_at(GetParam().killed_at);
  for (const std::string& path : GetParam().unwritten) fs::remove(root() + "/src/" + path);
  expect_made(add_worktree(app(), "feature", std::nullopt));
}

INSTANTIATE_TEST_SUITE_P(
    Git, KilledAdd,
    ::testing::Values(
        KillPoint{"after_its_last_write", HeldAt::PointingHead, {}},
        KillPoint{
            "before_commondir", HeldAt::PointingHead, {"app/.git/worktrees/feature/commondir"}},
        KillPoint{"before_head",
                  HeldAt::PointingHead,
                  {"app/.git/worktrees/feature/HEAD", "app/.git/worktrees/feature/commondir"}},
        KillPoint{"before_dot_git",
                  HeldAt::PointingHead,
                  {"app.worktrees/feature/.git", "app/.git/worktrees/feature/HEAD",
                   "app/.git/worktrees/feature/commondir"}},
        KillPoint{"before_the_checkout", HeldAt::CheckingOut, {}},
        KillPoint{"its_removal_after_the_folder",
                  HeldAt::PointingHead,
                  {"app.worktrees/feature/.git", "app.worktrees/feature"}}),
    [](const auto& info) { return info.param.name; });

// What the leftover holds that is the user's, and the reason of the lock
// git then lists for it, if any.
struct UsersWork {
  std::string name;
  HeldAt killed_at;
  std::function<void(const std::string& app, const std::string& place)> change;
  std::optional<std::string> lock_reason;
};

void PrintTo(const UsersWork& work, std::ostream* out) {
  *out << work.name;
}

class LeftoverWithUsersWork : public HalfMadeWorktree,
                              public ::testing::WithParamInterface<UsersWork> {};

TEST_P(LeftoverWithUsersWork, StaysAndTheFolderIsTaken) {
  kill_add_held_at(GetParam().killed_at);
  GetParam().change(app(), place());
  const auto before = folder_contents();
  const std::string listing = listed();
  if (const auto& reason = GetParam().lock_reason) {
    ASSERT_NE(listing.find("\nlocked " + *reason + "\n"), std::string::npos) << listing;
  } else {
    ASSERT_EQ(listing.find("locked"), std::string::npos) << listing;
  }

  const auto added = add_worktree(app(), "feature", std::nullopt);
  EXPECT_EQ(added, std::unexpected(GitError::folder_taken(place())));
  EXPECT_EQ(added.error().text(), place() + " is there already");
  EXPECT_EQ(folder_contents(), before);
  EXPECT_EQ(listed(), listing);
}

INSTANTIATE_TEST_SUITE_P(
    Git, LeftoverWithUsersWork,
    ::testing::Values(
        UsersWork{"a_file", HeldAt::PointingHead,
                  [](const std::string&, const std::string& place) {
                    std::ofstream(place + "/notes") << "mine\n";
                  },
                  "initializing"},
        UsersWork{"a_git_folder", HeldAt::PointingHead,
                  [](const std::string&, const std::string& place) {
                    fs::remove(place + "/.git");
                    fs::create_directory(place + "/.git");
                  },
                  "initializing"},
        UsersWork{"a_checked_out_tree", HeldAt::CheckingOut,
                  [](const std::string&, const std::string& place) {
                    git(place, {"reset", "--hard", "--quiet"});
                  },
                  "initializing"},
        UsersWork{"a_lock_of_its_own", HeldAt::PointingHead,
                  [](const std::string& app, const std::string& place) {
                    git(app, {"worktree", "unlock", place});
                    git(app, {"worktree", "lock", "--reason", "on a disk unplugged", place});
                  },
                  "on a disk unplugged"},
        UsersWork{"no_lock", HeldAt::PointingHead,
                  [](const std::string& app, const std::string& place) {
                    git(app, {"worktree", "unlock", place});
                  },
                  std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST_F(HalfMadeWorktree, AnAddStillAtWorkIsLeftToFinish) {
  hold_git(HeldAt::PointingHead);
  std::expected<std::string, GitError> first;
  std::thread add([&] { first = add_worktree(app(), "feature", std::nullopt); });
  EXPECT_TRUE(
      test_support::wait_for("git to be held", [&] { return held_at(HeldAt::PointingHead); }));

  // Were the first taken for a leftover, this one's git would be held too,
  // until its deadline.
  const GitDeadlines held_no_longer_than{.checkout = std::chrono::seconds(30)};
  EXPECT_EQ(add_worktree(app(), "feature", std::nullopt, held_no_longer_than),
            std::unexpected(GitError::folder_taken(place())));
  EXPECT_NE(listed().find("locked initializing"), std::string::npos) << listed();

  release_git();
  let_waiting_git_go();
  add.join();
  expect_made(first);
}

}  // namespace
}  // namespace marlinth::git
