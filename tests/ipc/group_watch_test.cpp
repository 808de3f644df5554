// A watched process group ends with the process that watches it, however
// that process ends, and a dismissed watch leaves the group alone. Real
// processes: a shell with a child of its own as the group, a forked owner.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "ipc/platform/group_watch.hpp"
#include "ipc/platform/spawn.hpp"
#include "process_status.hpp"
#include "support/case_name.hpp"
#include "wait_for.hpp"

namespace marlinth::ipc {
namespace {

using namespace std::chrono_literals;
using test_support::PrintTo;

// A group of two that runs until killed: a shell and the sleep it started.
// Its leader, once the sleep is known to run.
std::optional<Child> start_group() {
  Command command;
  command.program = "sh";
  command.args = {"-c", "sleep 600 & echo started; wait"};
  command.stdin_mode = Stdio::Null;
  command.stdout_mode = Stdio::Pipe;
  auto child = spawn_helper(command);
  if (!child) return std::nullopt;
  char line[8] = {};
  if (::read(child->stdout_pipe.get(), line, sizeof line) != 8) {
    (void)kill_child(*child);
    (void)wait_child(*child);
    return std::nullopt;
  }
  return std::move(*child);
}

enum class OwnerEnd { Killed, ExitsAfterDismissing, ExitsWithoutDismissing };

struct WatchCase {
  const char* name;
  OwnerEnd end;
  bool group_ends;
};

class GroupWatchOwner : public ::testing::TestWithParam<WatchCase> {};

TEST_P(GroupWatchOwner, TheGroupEndsWithItsOwnerUnlessDismissed) {
  const WatchCase& test = GetParam();
  auto group = start_group();
  ASSERT_TRUE(group);
  int report[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  // The owner makes only system calls: this test process may run threads.
  const pid_t owner = ::fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    auto watch = GroupWatch::start(group->pid);
    if (!watch) ::_exit(1);
    if (test.end == OwnerEnd::ExitsAfterDismissing) watch->dismiss();
    const char ready = 'r';
    (void)!::write(report[1], &ready, 1);
    if (test.end == OwnerEnd::Killed)
      for (;;) ::pause();
    ::_exit(0);
  }
  ::close(report[1]);
  char ready = 0;
  EXPECT_EQ(::read(report[0], &ready, 1), 1);
  ::close(report[0]);
  if (test.end == OwnerEnd::Killed) ::kill(owner, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(owner, &status, 0), owner);

  if (test.group_ends) {
    EXPECT_TRUE(test_support::wait_for(
        "the group to end", [&] { return test_support::running_in_group(group->pid) == 0; }, 60s));
  } else {
    // The dismissed watcher may not have run yet, but it reads the byte
    // before the pipe's end whenever it does, so it never kills.
    EXPECT_EQ(test_support::running_in_group(group->pid), 2u);
  }
  ::kill(-group->pid, SIGKILL);
  (void)wait_child(*group);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, GroupWatchOwner,
    ::testing::Values(WatchCase{"Killed", OwnerEnd::Killed, true},
                      WatchCase{"ExitsWithoutDismissing", OwnerEnd::ExitsWithoutDismissing, true},
                      WatchCase{"ExitsAfterDismissing", OwnerEnd::ExitsAfterDismissing, false}),
    test_support::CaseName());

}  // namespace
}  // namespace marlinth::ipc
