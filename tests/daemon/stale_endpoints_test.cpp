// Socket files left in the runtime folder by session hosts that ended
// without taking them (killed, or crashed): the coordinator removes each once
// it knows the host is gone and has seen that nothing listens there, when it
// reaps its own host, when it is stopped and when it starts. A live host's
// endpoint stays. The real coordinator, real hosts and SIGKILL.

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "base/unique_fd.hpp"
#include "daemon/harness.hpp"
#include "ipc/platform/connection.hpp"

namespace marlinth::daemon::testing {
namespace {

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

TEST(StaleEndpoints, AKilledHostsEndpointGoesWhenTheCoordinatorLearnsItEnded) {
  Sandbox sandbox;
  auto coordinator = sandbox.start_coordinator();
  const ipc::SessionInfo killed = start_host(sandbox);
  const ipc::SessionInfo live = start_host(sandbox);
  kill_host(killed);
  // Nothing asks the coordinator anything: reaping its host is enough.
  EXPECT_TRUE(wait_for("the killed host's socket file to go",
                       [&] { return !std::filesystem::exists(killed.endpoint); }));
  EXPECT_TRUE(std::filesystem::exists(live.endpoint));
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
  auto coordinator = sandbox.start_coordinator();
  EXPECT_TRUE(
      wait_for("the left socket file to go", [&] { return !std::filesystem::exists(left); }));
}

}  // namespace
}  // namespace marlinth::daemon::testing
