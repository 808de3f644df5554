// The threads an idle coordinator and an idle session host run, read from
// /proc, are exactly those the thread map in docs/architecture.md says they
// run when nothing happens: a thread added, renamed or left running after its
// work shows here. The threads of passing work (a client's, a probe's, the
// first line's reader) end by themselves, so each check waits for the
// program to settle before it compares.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/thread_name.hpp"
#include "daemon/harness.hpp"
#include "process_status.hpp"

namespace marlinth::daemon::testing {
namespace {

// The map's idle rows, by the names the programs give their threads (the
// main thread carries the program's name).
const std::vector<std::string> kIdleCoordinator = {"marlinthd", "stop-signals", "endpoint-check"};
// Once it has started a host it also waits for that host's end.
const std::vector<std::string> kCoordinatorWithHosts = {"marlinthd", "stop-signals",
                                                        "endpoint-check", "child-exits"};
// A shell at its prompt, no client connected.
const std::vector<std::string> kIdleSessionHost = {"marlinth-session", "stop-signals", "acceptor",
                                                   "pty-reader", "pty-writer"};

// The names as /proc shows them (cut to the system's 15 bytes), sorted.
std::vector<std::string> as_system_names(const std::vector<std::string>& names) {
  std::vector<std::string> cut;
  for (const auto& name : names) cut.emplace_back(base::system_thread_name(name));
  std::ranges::sort(cut);
  return cut;
}

std::vector<std::string> running_threads(pid_t pid) {
  std::vector<std::string> names = test_support::thread_names(pid);
  std::ranges::sort(names);
  return names;
}

// Waits until the process runs exactly `expected`, then compares once more so
// that a failure shows both lists.
void expect_threads(pid_t pid, const std::vector<std::string>& expected, std::string_view what) {
  const std::vector<std::string> wanted = as_system_names(expected);
  (void)wait_for(
      what, [&] { return running_threads(pid) == wanted; }, kPatience);
  EXPECT_EQ(running_threads(pid), wanted) << what;
}

TEST(ThreadMap, AnIdleCoordinatorRunsTheMapsThreads) {
  Sandbox sandbox;
  auto coordinator = sandbox.start_coordinator();
  expect_threads(coordinator.pid(), kIdleCoordinator, "the idle coordinator's threads");
}

TEST(ThreadMap, AnIdleShellsHostAndTheCoordinatorThatStartedItRunTheMapsThreads) {
  Sandbox sandbox;
  auto coordinator = sandbox.start_coordinator();
  const auto reply = ask(sandbox.coordinator_endpoint(), start_request());
  ASSERT_TRUE(reply && std::holds_alternative<ipc::reply::Started>(*reply)) << failure_text(reply);
  const auto host = static_cast<pid_t>(std::get<ipc::reply::Started>(*reply).session.pid);

  expect_threads(host, kIdleSessionHost, "the idle session host's threads");
  expect_threads(coordinator.pid(), kCoordinatorWithHosts, "the coordinator's threads");
}

}  // namespace
}  // namespace marlinth::daemon::testing
