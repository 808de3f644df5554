// Probing one endpoint: a socket file is taken for a dead session's only when
// nothing listens on it and no process holds the lock beside it; without a
// lock file, when nothing listens on it now and a moment later. So a host
// caught between binding its socket and listening on it keeps its endpoint.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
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

TEST(Probe, ARefusingSocketIsGoneOnlyWhenNobodyHoldsTheLockBesideIt) {
  enum class Lock { None, Free, Held };
  struct Case {
    std::string name;
    Lock lock;
    ProbeOutcomeKind kind;
  };
  const Case cases[] = {
      {"no lock file: a host that takes none", Lock::None, ProbeOutcomeKind::Gone},
      {"left by a host that is gone", Lock::Free, ProbeOutcomeKind::Gone},
      {"held: a live host that does not listen (yet, or any more)", Lock::Held,
       ProbeOutcomeKind::Silent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox sandbox;
    const std::string path = sandbox.root() + "/run/00000000000000ad.sock";
    const std::string lock = sandbox.root() + "/run/00000000000000ad.lock";
    ASSERT_TRUE(bound_socket(path));
    base::UniqueFd holder;
    if (c.lock != Lock::None) {
      holder.reset(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
      ASSERT_TRUE(holder);
    }
    // Another open file of the lock: its flock conflicts with the probe's.
    if (c.lock == Lock::Held) {
      ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);
    }
    EXPECT_EQ(probe_endpoint(ipc::endpoint_for_test(path)).kind, c.kind);
    // Only the listing removes what a probe found gone.
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::exists(lock), c.lock != Lock::None);
  }
}

}  // namespace
}  // namespace marlinth::daemon::testing
