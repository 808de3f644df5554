// What clients can make the coordinator hold, and how it goes: floods of
// connections that say nothing, more connections than it serves, ones that
// idle between requests, large frames that never finish, and its endpoint
// on the way out. The real coordinator with the test application.

#include <signal.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "base/descriptor_limit.hpp"
#include "base/unique_fd.hpp"
#include "daemon/control_client.hpp"
#include "daemon/harness.hpp"
#include "ipc/client.hpp"
#include "support/harness/process_status.hpp"
#include "support/harness/silent_connection.hpp"
#include "support/harness/wait_for.hpp"

namespace marlinth::daemon::testing {
namespace {

using test_support::kMiB;
using test_support::open_descriptors;
using test_support::open_sockets;
using test_support::resident_bytes;
using test_support::thread_count;
using test_support::wait_for;

bool lists_sessions(const Sandbox& sandbox) {
  auto reply = ask(sandbox.coordinator_endpoint(), ipc::request::ListSessions{});
  return reply && std::holds_alternative<ipc::reply::SessionList>(*reply);
}

TEST(Connections, AFloodOfConnectionsStartsNoThreadAndHoldsNobodyUp) {
  base::raise_descriptor_limit();
  Sandbox sandbox;
  auto coordinator = sandbox.start_coordinator();
  const size_t threads_before = thread_count(coordinator.pid()).value_or(0);
  // A client that talks has the stat files of its ancestors kept open from
  // then on: counted in the baseline, so only the flood's descriptors count.
  EXPECT_TRUE(lists_sessions(sandbox));
  const size_t descriptors_before = open_descriptors(coordinator.pid());

  // Connections that come and go at once, then ones that stay and say nothing.
  for (int i = 0; i < 2000; ++i)
    ASSERT_TRUE(test_support::silent_connection(sandbox.coordinator_endpoint().path())) << i;
  constexpr size_t kSilent = 150;
  std::vector<base::UniqueFd> silent;
  for (size_t i = 0; i < kSilent; ++i) {
    silent.push_back(test_support::silent_connection(sandbox.coordinator_endpoint().path()));
    ASSERT_TRUE(silent.back()) << i;
  }
  EXPECT_TRUE(lists_sessions(sandbox));

  // Each is accepted, costing no thread, and closed once the hello's time is
  // up: an end only an accepted connection sees. On a loaded machine the
  // first may be closed before the last is accepted, so the ends are what is
  // waited for, with the coordinator's threads watched all along.
  size_t most_threads = 0;
  EXPECT_TRUE(wait_for("the coordinator to close them all", [&] {
    most_threads = std::max(most_threads, thread_count(coordinator.pid()).value_or(0));
    return std::ranges::all_of(silent, test_support::closed_by_peer);
  }));
  EXPECT_LT(most_threads, threads_before + 5);
  EXPECT_TRUE(wait_for("the coordinator to let their descriptors go", [&] {
    return open_descriptors(coordinator.pid()) < descriptors_before + 5;
  }));
}

TEST(Connections, BeyondTheLimitOnlyTheSystemsOwnProgramsGetInAndIdleOnesAreClosed) {
  base::raise_descriptor_limit();
  Sandbox sandbox;
  auto coordinator = sandbox.start_coordinator();
  // The test is an outside program, held to the places not kept for the
  // system's own.
  std::vector<ipc::Client> idle;
  for (size_t i = 0; i < kMaxConnections - kReservedConnections; ++i) {
    auto client = ipc::Client::open(sandbox.coordinator_endpoint(), "marlinth-cli");
    ASSERT_TRUE(client) << i << ": " << client.error().text();
    idle.push_back(std::move(*client));
  }
  // One thread per connection served, and no more connections.
  EXPECT_LT(thread_count(coordinator.pid()).value_or(SIZE_MAX), idle.size() + 20);

  auto reply = ask(sandbox.coordinator_endpoint(), ipc::request::ListSessions{});
  ASSERT_TRUE(reply);
  const auto* failed = std::get_if<ipc::reply::Failed>(&*reply);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message,
            "Marlinth is serving too many connections (256); try again once some have closed");

  // The application is one of the system's own programs: it still links.
  auto app = sandbox.start_fake_app();

  // Connections that ask nothing are closed after a while; the link stays,
  // and the application's answers get through.
  auto closed = [](ipc::Client& client) {
    auto read = client.receive<ipc::CoordinatorReply>(std::chrono::milliseconds(10));
    return !read && !read.error().timed_out();
  };
  EXPECT_TRUE(wait_for(
      "the idle connections to be closed",
      [&] { return closed(idle.front()) && closed(idle.back()); }, kIdleBetweenRequests * 3));
  auto panes =
      ask(sandbox.coordinator_endpoint(), ipc::request::AskApp{ipc::app_command::ListPanes{}});
  ASSERT_TRUE(panes);
  EXPECT_TRUE(std::holds_alternative<ipc::reply::Answered>(*panes));
}

// Peers that connect and say nothing, opened anew as the coordinator closes
// them, keep every place taken and more waiting: a command-line client is
// still told that the coordinator is full, not that it refused a program of
// another user.
TEST(Connections, AClientOfAFullCoordinatorIsToldSo) {
  base::raise_descriptor_limit();
  Sandbox sandbox;
  auto coordinator = sandbox.start_coordinator();
  const std::string path = sandbox.coordinator_endpoint().path();
  std::vector<base::UniqueFd> silent;
  for (size_t i = 0; i < kMaxConnections + 64; ++i) {
    silent.push_back(test_support::silent_connection(path));
    ASSERT_TRUE(silent.back()) << i;
  }
  ChildProcess client(MARLINTH_BUILD_DIR "/src/cli/marlinth", {"list"});
  std::optional<int> status;
  for (const auto until = std::chrono::steady_clock::now() + kPatience;
       !status && std::chrono::steady_clock::now() < until;
       status = client.wait_exit(std::chrono::milliseconds(50))) {
    for (auto& connection : silent)
      if (test_support::closed_by_peer(connection))
        connection = test_support::silent_connection(path);
  }
  EXPECT_EQ(status, 2);
  const std::string said = client.read_stderr();
  EXPECT_NE(said.find("Marlinth is serving too many connections"), std::string::npos) << said;
}

// A client that announces a frame near the limit, sends most of it and goes.
void send_most_of_a_frame(const ipc::Endpoint& endpoint) {
  auto client = ipc::Client::open(endpoint, "marlinth-cli");
  if (!client) return;
  constexpr uint32_t kAnnounced = 60 * kMiB;
  const uint8_t header[4] = {kAnnounced & 0xff, (kAnnounced >> 8) & 0xff, (kAnnounced >> 16) & 0xff,
                             kAnnounced >> 24};
  auto& writer = client->connection().writer;
  writer.set_deadline(std::chrono::steady_clock::now() + kPatience);
  if (!writer.write_all(header)) return;
  const std::vector<uint8_t> chunk(kMiB, 0x2a);
  for (size_t sent = 0; sent < 48 * kMiB; sent += chunk.size())
    if (!writer.write_all(chunk)) return;
}

TEST(Connections, LargeFramesGiveTheirMemoryBack) {
  Sandbox sandbox;
  auto coordinator = sandbox.start_coordinator();
  auto app = sandbox.start_fake_app();
  ASSERT_TRUE(lists_sessions(sandbox));
  const size_t before = resident_bytes(coordinator.pid()).value_or(0);
  const size_t sockets_before = open_sockets(coordinator.pid());

  std::vector<std::thread> clients;
  for (int i = 0; i < 6; ++i)
    clients.emplace_back([&] { send_most_of_a_frame(sandbox.coordinator_endpoint()); });
  for (auto& client : clients) client.join();
  EXPECT_TRUE(wait_for("the coordinator to drop the connections",
                       [&] { return open_sockets(coordinator.pid()) <= sockets_before; }));
  size_t now = 0;
  EXPECT_TRUE(wait_for("the frames' memory to go back",
                       [&] {
                         now = resident_bytes(coordinator.pid()).value_or(SIZE_MAX);
                         return now < before + 64 * kMiB;
                       }))
      << before / kMiB << " MiB before, " << now / kMiB << " MiB now";
  EXPECT_TRUE(lists_sessions(sandbox));
}

struct CoordinatorEndingCase {
  const char* name;
  std::function<void(Sandbox&, ChildProcess&)> end;
};

void PrintTo(const CoordinatorEndingCase& test, std::ostream* out) {
  *out << test.name;
}

class CoordinatorEnding : public ::testing::TestWithParam<CoordinatorEndingCase> {};

TEST_P(CoordinatorEnding, TakesItsEndpointWithIt) {
  Sandbox sandbox;
  auto coordinator = sandbox.start_coordinator();
  ASSERT_TRUE(std::filesystem::exists(sandbox.coordinator_endpoint().path()));
  GetParam().end(sandbox, coordinator);
  EXPECT_EQ(coordinator.wait_exit(), 0);
  EXPECT_FALSE(std::filesystem::exists(sandbox.coordinator_endpoint().path()));
  // The next coordinator starts as on a fresh machine.
  auto next = sandbox.start_coordinator();
  EXPECT_TRUE(lists_sessions(sandbox));
}

INSTANTIATE_TEST_SUITE_P(
    Endings, CoordinatorEnding,
    ::testing::Values(CoordinatorEndingCase{"Stop",
                                            [](Sandbox& sandbox, ChildProcess&) {
                                              ASSERT_TRUE(ask(sandbox.coordinator_endpoint(),
                                                              ipc::request::Stop{}));
                                            }},
                      CoordinatorEndingCase{"Sigterm",
                                            [](Sandbox&, ChildProcess& coordinator) {
                                              ASSERT_EQ(::kill(coordinator.pid(), SIGTERM), 0);
                                            }},
                      CoordinatorEndingCase{"Sigint",
                                            [](Sandbox&, ChildProcess& coordinator) {
                                              ASSERT_EQ(::kill(coordinator.pid(), SIGINT), 0);
                                            }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CoordinatorEnding, IdleExitTakesItsEndpointToo) {
  Sandbox sandbox;
  ChildProcess coordinator(sandbox.bin("marlinthd"), {}, {{"MARLINTH_IDLE_EXIT_SECS", "1"}});
  ASSERT_EQ(coordinator.read_line(), "ready");
  EXPECT_EQ(coordinator.wait_exit(), 0);
  EXPECT_FALSE(std::filesystem::exists(sandbox.coordinator_endpoint().path()));
}

}  // namespace
}  // namespace marlinth::daemon::testing
