// Socket files left in the runtime folder by session hosts that ended
// without taking them (killed, or crashed): the coordinator removes each once
// it knows the host is gone and has seen that nothing listens there, when it
// reaps its own host, when it is stopped and when it starts, together with the
// lock file beside it. A live host's endpoint stays, also while the host does
// not listen yet. The real coordinator, real hosts, SIGKILL and strace.

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "base/unique_fd.hpp"
#include "daemon/harness.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/session/probe.hpp"
#include "support/case_name.hpp"

namespace marlinth::daemon::testing {
namespace {

using test_support::PrintTo;

ipc::SessionInfo start_host(const Sandbox& sandbox) {
  auto reply = ask(sandbox.coordinator_endpoint(), start_request("/bin/sleep", {"600"}));
  if (!reply || !std::holds_alternative<ipc::reply::Started>(*reply))
    throw std::runtime_error("starting a host failed: " + failure_text(reply));
  return std::get<ipc::reply::Started>(*reply).session;
}

// Kills the host and waits until its socket refuses connections: the
// process has gone, leaving the file.
void kill_host(const ipc::SessionInfo& session) {
  ASSERT_EQ(::kill(static_cast<pid_t>(session.pid), SIGKILL), 0);
  ASSERT_TRUE(wait_for("the killed host's socket to refuse connections", [&] {
    auto connection = ipc::connect(ipc::endpoint_for_test(session.endpoint));
    return !connection && !connection.error().timed_out();
  }));
}

// A socket file that nothing listens on, as a crashed host leaves behind.
void leave_socket_file(const std::string& path) {
  base::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
}

// The lock file a host keeps beside its socket file.
std::string lock_beside(const std::string& socket) {
  return socket.substr(0, socket.size() - std::string_view(".sock").size()) + ".lock";
}

TEST(StaleEndpoints, AKilledHostsEndpointGoesWhenTheCoordinatorLearnsItEnded) {
  Sandbox sandbox;
  auto coordinator = sandbox.start_coordinator();
  const ipc::SessionInfo killed = start_host(sandbox);
  const ipc::SessionInfo live = start_host(sandbox);
  ASSERT_TRUE(std::filesystem::exists(lock_beside(killed.endpoint)));
  kill_host(killed);
  // Nothing asks the coordinator anything: reaping its host is enough.
  EXPECT_TRUE(wait_for("the killed host's socket and lock files to go", [&] {
    return !std::filesystem::exists(killed.endpoint) &&
           !std::filesystem::exists(lock_beside(killed.endpoint));
  }));
  EXPECT_TRUE(std::filesystem::exists(live.endpoint));
  EXPECT_TRUE(std::filesystem::exists(lock_beside(live.endpoint)));
}

TEST(StaleEndpoints, StopRemovesTheEndpointsOfHostsThatAreGone) {
  Sandbox sandbox;
  // The hosts outlive the coordinator that started them, so the next one
  // never reaps them and learns of the killed one only from its socket.
  auto first = sandbox.start_coordinator();
  const ipc::SessionInfo killed = start_host(sandbox);
  const ipc::SessionInfo live = start_host(sandbox);
  ASSERT_EQ(::kill(first.pid(), SIGKILL), 0);
  ASSERT_TRUE(first.wait_exit());
  auto second = sandbox.start_coordinator();
  kill_host(killed);
  ASSERT_TRUE(std::filesystem::exists(killed.endpoint));

  ASSERT_TRUE(ask(sandbox.coordinator_endpoint(), ipc::request::Stop{}));
  EXPECT_EQ(second.wait_exit(), 0);
  EXPECT_FALSE(std::filesystem::exists(killed.endpoint));
  EXPECT_TRUE(std::filesystem::exists(live.endpoint));
}

TEST(StaleEndpoints, ACoordinatorStartingRemovesEndpointsNothingListensOn) {
  Sandbox sandbox;
  std::filesystem::create_directories(sandbox.runtime_dir());
  std::filesystem::permissions(sandbox.runtime_dir(), std::filesystem::perms::owner_all);
  const std::string left = sandbox.runtime_dir() + "/00000000000000ab.sock";
  leave_socket_file(left);
  // The lock file of a host that was killed: nobody holds it any more.
  std::ofstream(lock_beside(left)).flush();
  auto coordinator = sandbox.start_coordinator();
  EXPECT_TRUE(wait_for("the left socket and lock files to go", [&] {
    return !std::filesystem::exists(left) && !std::filesystem::exists(lock_beside(left));
  }));
}

// A real host whose first listen() strace holds back: between binding its
// socket and listening on it, the host refuses every connection, as one on
// a loaded machine can for seconds. Killed with the test if it is still there.
class StalledHost {
 public:
  StalledHost(const Sandbox& sandbox, ipc::SessionId id, std::chrono::seconds stall)
      : strace_("strace", {"-f", "--seccomp-bpf", "-o", "/dev/null", "-e", "trace=listen", "-e",
                           "inject=listen:delay_enter=" +
                               std::to_string(std::chrono::microseconds(stall).count()) + ":when=1",
                           sandbox.bin("marlinth-session"), "serve", "--id",
                           ipc::format_session_id(id), "--", "/bin/sleep", "600"}) {}
  ~StalledHost() {
    if (auto pid = host_pid()) ::kill(*pid, SIGKILL);
  }
  StalledHost(const StalledHost&) = delete;
  StalledHost& operator=(const StalledHost&) = delete;

  ChildProcess& strace() { return strace_; }
  // The host: strace's child.
  std::optional<pid_t> host_pid() const {
    const std::string pid = std::to_string(strace_.pid());
    std::ifstream children("/proc/" + pid + "/task/" + pid + "/children");
    pid_t child = 0;
    if (children >> child) return child;
    return std::nullopt;
  }

 private:
  ChildProcess strace_;
};

struct StallCase {
  std::string name;
  // What makes the coordinator look at the host's refusing socket.
  void (*look)(const Sandbox& sandbox, ChildProcess& coordinator);
};

class StalledHosts : public ::testing::TestWithParam<StallCase> {};

TEST_P(StalledHosts, KeepTheirEndpointAndThenServe) {
  Sandbox sandbox;
  auto coordinator = sandbox.start_coordinator();
  const ipc::SessionId id{0x5ea1ed};
  const std::string socket = sandbox.runtime_dir() + "/" + ipc::format_session_id(id) + ".sock";
  StalledHost host(sandbox, id, std::chrono::seconds(10));
  ASSERT_TRUE(wait_for("the stalled host to bind its socket",
                       [&] { return std::filesystem::exists(socket); }));

  GetParam().look(sandbox, coordinator);
  EXPECT_TRUE(std::filesystem::exists(socket));
  // Otherwise the coordinator looked too late to prove anything.
  ASSERT_FALSE(host.strace().read_line(std::chrono::milliseconds(0)))
      << "the host listened before the coordinator looked";

  EXPECT_EQ(host.strace().read_line(), "ready");
  ipc::session::ProbeOutcome outcome;
  ASSERT_TRUE(wait_for("the host to answer a probe", [&] {
    outcome = ipc::session::probe_session(ipc::endpoint_for_test(socket));
    return std::holds_alternative<ipc::session::probe::Answered>(outcome);
  }));
  const auto pid = static_cast<pid_t>(std::get<ipc::session::probe::Answered>(outcome).pid);
  EXPECT_EQ(std::optional<pid_t>(pid), host.host_pid());
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(host.strace().wait_exit(), 0);
  EXPECT_FALSE(std::filesystem::exists(socket));
  EXPECT_FALSE(std::filesystem::exists(lock_beside(socket)));
}

INSTANTIATE_TEST_SUITE_P(
    Looks, StalledHosts,
    ::testing::Values(StallCase{"Listing",
                                [](const Sandbox& sandbox, ChildProcess&) {
                                  EXPECT_TRUE(
                                      list_sessions(sandbox.coordinator_endpoint()).empty());
                                }},
                      StallCase{"Stopping",
                                [](const Sandbox& sandbox, ChildProcess& coordinator) {
                                  ASSERT_TRUE(
                                      ask(sandbox.coordinator_endpoint(), ipc::request::Stop{}));
                                  EXPECT_EQ(coordinator.wait_exit(), 0);
                                }}),
    test_support::CaseName{});

}  // namespace
}  // namespace marlinth::daemon::testing
