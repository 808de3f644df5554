// Waiting for children on one thread: real child processes end, each is
// reaped with its own status and reported once, and the waiting costs one
// thread whatever the number of children; through a real coordinator, many
// sessions started and ended leave its thread count where it was.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "daemon/child_exits.hpp"
#include "daemon/harness.hpp"
#include "ipc/platform/spawn.hpp"
#include "process_status.hpp"

namespace marlinth::daemon::testing {
namespace {

using test_support::thread_count;

// A child running `sh -c script`, with nothing on its standard streams.
pid_t start_shell(const std::string& script) {
  ipc::Command command{"/bin/sh",        {"-c", script},  {}, {}, ipc::Stdio::Null,
                       ipc::Stdio::Null, ipc::Stdio::Null};
  auto child = ipc::spawn_helper(command);
  if (!child) throw std::runtime_error("starting /bin/sh failed");
  return child->pid;
}

// Reaped: the kernel has forgotten the process (a zombie still shows in /proc).
bool reaped(pid_t pid) {
  return !std::filesystem::exists("/proc/" + std::to_string(pid));
}

size_t own_threads() {
  return thread_count(::getpid()).value_or(0);
}

TEST(ChildExits, EveryChildIsReapedWithItsOwnStatusOnOneThread) {
  ChildExits exits;
  std::mutex mutex;
  std::map<pid_t, std::vector<int>> seen;
  auto record = [&](pid_t pid) {
    return [&, pid](int status) {
      const std::lock_guard lock(mutex);
      seen[pid].push_back(status);
    };
  };
  const pid_t first = start_shell("exit 3");
  exits.watch(first, record(first));
  ASSERT_TRUE(wait_for("the first child's exit", [&] {
    const std::lock_guard lock(mutex);
    return seen.contains(first);
  }));
  const size_t threads = own_threads();

  // Some end at once, some run on until killed; the count of threads never
  // grows while they are watched.
  std::map<pid_t, int> expected{{first, 3}};
  std::vector<pid_t> sleepers;
  for (int i = 0; i < 40; ++i) {
    const bool sleeps = i % 2 == 0;
    const pid_t pid = start_shell(sleeps ? "exec sleep 600" : "exit " + std::to_string(i));
    expected[pid] = sleeps ? -SIGKILL : i;
    if (sleeps) sleepers.push_back(pid);
    exits.watch(pid, record(pid));
  }
  EXPECT_EQ(own_threads(), threads);
  for (pid_t pid : sleepers) ASSERT_EQ(::kill(pid, SIGKILL), 0);

  ASSERT_TRUE(wait_for("every child's exit", [&] {
    const std::lock_guard lock(mutex);
    return seen.size() == expected.size();
  }));
  const std::lock_guard lock(mutex);
  for (const auto& [pid, want] : expected) {
    ASSERT_EQ(seen[pid].size(), 1u) << "pid " << pid;
    const int status = seen[pid].front();
    if (want < 0) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == -want) << "pid " << pid;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == want) << "pid " << pid;
    }
    EXPECT_TRUE(reaped(pid)) << "pid " << pid;
  }
  EXPECT_EQ(own_threads(), threads);
}

TEST(ChildExits, CoordinatorThreadsStayFlatAsSessionsComeAndGo) {
  Sandbox sandbox(Sandbox::Outside::Allowed, Sandbox::Host::Standin);
  auto coordinator = sandbox.start_coordinator();
  const auto endpoint = sandbox.coordinator_endpoint();
  auto start_cat = [&] {
    auto reply = ask(endpoint, start_request("/bin/cat"));
    if (!reply || !std::holds_alternative<ipc::reply::Started>(*reply))
      throw std::runtime_error("starting a session failed: " + failure_text(reply));
    return std::get<ipc::reply::Started>(*reply).session;
  };
  auto threads = [&] { return thread_count(coordinator.pid()).value_or(0); };

  // One session first, so that whatever the first start brings is counted;
  // the threads of each request end soon after its reply.
  const ipc::SessionInfo first = start_cat();
  size_t settled = 0;
  ASSERT_TRUE(wait_for("the coordinator's threads to settle", [&] {
    const size_t before = threads();
    return list_sessions(endpoint).size() == 1 && (settled = threads()) == before;
  }));

  std::vector<ipc::SessionInfo> sessions{first};
  for (int i = 0; i < 30; ++i) sessions.push_back(start_cat());
  EXPECT_TRUE(wait_for("as many threads with 31 sessions as with one",
                       [&] { return threads() <= settled; }));

  // Killing a host closes its program's input, so cat ends too.
  for (const auto& session : sessions)
    ASSERT_EQ(::kill(static_cast<pid_t>(session.pid), SIGKILL), 0);
  for (const auto& session : sessions) {
    EXPECT_TRUE(wait_for("session host " + std::to_string(session.pid) + " to be reaped",
                         [&] { return reaped(static_cast<pid_t>(session.pid)); }));
  }
  EXPECT_TRUE(wait_for(
      "an empty listing", [&] { return list_sessions(endpoint).empty(); }, kPatience, kAskPause));
  EXPECT_TRUE(
      wait_for("as many threads with none as with one", [&] { return threads() <= settled; }));
}

}  // namespace
}  // namespace marlinth::daemon::testing
