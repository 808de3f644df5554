// Running git: what it is given, what it may write, and which program runs.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "base/unique_fd.hpp"
#include "git/run_git.hpp"
#include "git_fixture.hpp"
#include "process_status.hpp"
#include "wait_for.hpp"

namespace marlinth::git {
namespace {

using namespace std::chrono_literals;
using testing::git;
using testing::GitTest;
using testing::make_repository;

class RunGit : public GitTest {
 protected:
  void SetUp() override { make_repository(app()); }
  std::string app() const { return root() + "/app"; }

  // A blob of `size` bytes in the repository; its name.
  std::string blob_of_size(size_t size) {
    const std::string file = root() + "/blob";
    std::ofstream(file) << std::string(size, 'x');
    const std::string name = git(app(), {"hash-object", "-w", file});
    return name.substr(0, name.find('\n'));
  }
};

TEST_F(RunGit, ReadsLargeOutputWholeAndStopsPastTheCap) {
  const auto big = run_git(app(), {"cat-file", "blob", blob_of_size(kMaxGitOutput)}, 60s);
  ASSERT_TRUE(big) << big.error().text();
  EXPECT_EQ(big->size(), kMaxGitOutput);
  EXPECT_EQ(run_git(app(), {"cat-file", "blob", blob_of_size(kMaxGitOutput + 1)}, 60s),
            std::unexpected(GitError::git("git's output was over 16 MiB")));
}

TEST_F(RunGit, ReadsErrorTextWhileWaitingForOutput) {
  // The alias writes its error text before any output: a reader that waited
  // for the end of the output first would leave it blocked on a full pipe
  // until the deadline.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(
      run_git(app(),
              {"-c", "alias.noisy=!head -c 100000 /dev/zero | tr '\\0' e >&2; echo out", "noisy"},
              60s),
      std::unexpected(GitError::git("git's error text was over 64 KiB")));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

TEST_F(RunGit, GivesGitNoInputAndNoPrompt) {
  EXPECT_EQ(git_output(app(), {"hash-object", "--stdin"}, 60s),
            "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391");  // the empty blob
  EXPECT_EQ(
      git_output(app(), {"-c", "alias.prompt=!printf %s \"$GIT_TERMINAL_PROMPT\"", "prompt"}, 60s),
      "0");
}

TEST_F(RunGit, TheProgramOnThePathIsTheOneRun) {
  const std::string bin = root() + "/bin";
  std::filesystem::create_directories(bin);
  set_env("PATH", bin);
  EXPECT_EQ(run_git(app(), {"--version"}, 60s), std::unexpected(GitError::no_git()));
  std::ofstream(bin + "/git") << "not a program\n";
  std::filesystem::permissions(bin + "/git", std::filesystem::perms::owner_read);
  EXPECT_EQ(run_git(app(), {"--version"}, 60s),
            std::unexpected(GitError::git("Permission denied (os error 13)")));
}

// The two ends of a connection: the asker's socket, as the coordinator holds
// it, and the client's.
struct AskerPair {
  AskerPair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    asker.reset(fds[0]);
    client.reset(fds[1]);
  }
  base::UniqueFd asker;
  base::UniqueFd client;
};

TEST_F(RunGit, AnAskerThatHangsUpEndsTheRunAndItsChildren) {
  // The alias names its shell, then waits in a child, as a stuck hook does.
  const std::string pid_file = root() + "/alias.pid";
  const std::string hang = "alias.hang=!echo $$ > '" + pid_file + ".new'; mv '" + pid_file +
                           ".new' '" + pid_file + "'; sleep 600";
  AskerPair pair;
  std::thread client([&] {
    if (test_support::wait_for(
            "the alias to start", [&] { return std::filesystem::exists(pid_file); }, 60s))
      pair.client.reset();
  });
  EXPECT_EQ(run_git(app(), {"-c", hang, "hang"}, 600s, pair.asker.get()),
            std::unexpected(GitError::git(kAskerGone)));
  client.join();
  pid_t alias_pid = 0;
  ASSERT_TRUE(std::ifstream(pid_file) >> alias_pid);
  EXPECT_TRUE(test_support::wait_for(
      "the alias and its child to end",
      [&] { return test_support::running_in_group(::getpgid(alias_pid)) == 0; }, 60s));

  // Once the asker is gone no git starts at all.
  const std::string marker = root() + "/started";
  EXPECT_EQ(
      run_git(app(), {"-c", "alias.mark=!touch '" + marker + "'", "mark"}, 60s, pair.asker.get()),
      std::unexpected(GitError::git(kAskerGone)));
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(RunGit, AnAskerStillThereLetsTheRunFinish) {
  struct Case {
    std::string name;
    void (*client_does)(int fd);
  };
  const Case cases[] = {
      {"nothing", [](int) {}},
      {"sends more", [](int fd) { ASSERT_EQ(::write(fd, "more", 4), 4); }},
      {"shuts its writing half", [](int fd) { ASSERT_EQ(::shutdown(fd, SHUT_WR), 0); }},
  };
  for (const auto& c : cases) {
    AskerPair pair;
    c.client_does(pair.client.get());
    EXPECT_EQ(git_output(app(), {"symbolic-ref", "--short", "HEAD"}, 60s, pair.asker.get()), "main")
        << c.name;
  }
}

}  // namespace
}  // namespace marlinth::git
