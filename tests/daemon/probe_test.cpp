// Probing one endpoint: a socket file is taken for a dead session's only when
// nothing listens on it now and a moment later, so a host caught between
// binding its socket and listening on it keeps its endpoint.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "base/unique_fd.hpp"
#include "daemon/harness.hpp"
#include "daemon/session_refresh.hpp"

namespace marlinth::daemon::testing {
namespace {

base::UniqueFd bound_socket(const std::string& path) {
  base::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
  return fd;
}

TEST(Probe, NothingListeningTwiceIsGone) {
  Sandbox sandbox;
  const std::string path = sandbox.root() + "/run/00000000000000ab.sock";
  ASSERT_TRUE(bound_socket(path));  // closed at once: the file stays, nobody listens
  EXPECT_EQ(probe_endpoint(ipc::endpoint_for_test(path)).kind, ProbeOutcomeKind::Gone);
}

TEST(Probe, HostThatStartsListeningIsNotGone) {
  Sandbox sandbox;
  const std::string path = sandbox.root() + "/run/00000000000000ac.sock";
  base::UniqueFd host = bound_socket(path);
  ASSERT_TRUE(host);
  ProbeResult result;
  std::thread probe([&] { result = probe_endpoint(ipc::endpoint_for_test(path)); });
  // Whether the probe's first try comes before or after this, it must not
  // take a socket that is listening by its second try for a dead one.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(::listen(host.get(), 4), 0);
  probe.join();
  EXPECT_NE(result.kind, ProbeOutcomeKind::Gone);
  EXPECT_TRUE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace marlinth::daemon::testing
