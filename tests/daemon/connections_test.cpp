// What clients can make the coordinator hold, and how it goes: floods of
// connections that say nothing, more connections than it serves, ones that
// idle between requests, large frames that never finish, a budget for them
// held full, outside programs by the hundred, and its endpoint on the way
// out. The real coordinator with the test application, and the session
// hosts it starts.

#include <signal.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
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
#include "ipc/frame.hpp"
#include "ipc/platform/endpoint.hpp"
#include "support/harness/process_status.hpp"
#include "support/harness/silent_connection.hpp"
#include "support/harness/unfinished_frames.hpp"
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

struct ClientRun {
  int status = -1;
  std::string out;
  std::string err;
};

ClientRun run_client(const std::vector<std::string>& args) {
  ChildProcess client(MARLINTH_BUILD_DIR "/src/cli/marlinth", args);
  ClientRun run;
  while (auto line = client.read_line()) run.out += *line + "\n";
  run.err = client.read_stderr();
  run.status = client.wait_exit().value_or(-1);
  return run;
}

std::string session_path(const std::string& pane) {
  auto id = ipc::parse_session_id(pane);
  if (!id) return {};
  auto endpoint = ipc::session_endpoint(ipc::Instance("t"), *id);
  return endpoint ? endpoint->path() : std::string();
}

// A frame that grows past what the budget has left, sent whole, as a client
// that reads its reply only once its request is written.
std::optional<ipc::CoordinatorReply> send_large_request(const ipc::Endpoint& endpoint) {
  auto client = ipc::Client::open(endpoint, "marlinth-cli");
  if (!client) return std::nullopt;
  constexpr uint32_t kLarge = 4 * kMiB;
  std::vector<uint8_t> frame{kLarge & 0xff, (kLarge >> 8) & 0xff, (kLarge >> 16) & 0xff,
                             kLarge >> 24};
  frame.resize(4 + kLarge, 0x2a);
  auto& writer = client->connection().writer;
  writer.set_deadline(std::chrono::steady_clock::now() + kPatience);
  if (!writer.write_all(frame)) return std::nullopt;
  auto reply = client->receive<ipc::CoordinatorReply>(kPatience);
  if (!reply) return std::nullopt;
  return *reply;
}

// One program that may make requests holds the whole budget for unfinished
// frames, at the coordinator and at a pane's session host, as many times
// as a frame's buffer would take: small requests still get through, a large
// one is told why it was not read, and nobody is told they are another user.
TEST(Connections, ABudgetFullOfUnfinishedFramesHoldsUpNoSmallRequest) {
  Sandbox sandbox;
  auto coordinator = sandbox.start_coordinator();
  auto app = sandbox.start_fake_app();
  const ClientRun opened = run_client({"new-tab", "--", "/bin/sh", "-c", "exec sleep 600"});
  ASSERT_EQ(opened.status, 0) << opened.err;
  const std::string pane = opened.out.substr(0, opened.out.find('\n'));

  auto at_coordinator =
      test_support::fill_frame_budget(sandbox.coordinator_endpoint().path(), kPatience);
  ASSERT_TRUE(at_coordinator) << at_coordinator.error();
  auto at_host = test_support::fill_frame_budget(session_path(pane), kPatience);
  ASSERT_TRUE(at_host) << at_host.error();

  const std::vector<std::vector<std::string>> commands{
      {"list", "--plain"},
      {"new-tab", "--", "/bin/sh", "-c", "exec sleep 600"},
      {"send-text", "--pane", pane, "hi"},
      {"status", "--pane", pane, "working"},
  };
  for (const auto& command : commands) {
    const ClientRun run = run_client(command);
    EXPECT_EQ(run.status, 0) << command[0] << ": " << run.err;
    EXPECT_EQ(run.err.find("another user"), std::string::npos) << command[0] << ": " << run.err;
  }
  EXPECT_EQ(failure_text(send_large_request(sandbox.coordinator_endpoint())),
            "Marlinth is busy reading other large requests; try again once they have finished");
}

// A pane's program runs `list` and `send-text` once the test says go, and
// notes how each ended.
std::string pane_script(const std::string& folder) {
  const std::string client = MARLINTH_BUILD_DIR "/src/cli/marlinth";
  return "cd '" + folder + "' && while [ ! -e go ]; do sleep 0.05; done; '" + client +
         "' list --plain > list 2>&1; echo \"exit $?\" >> list; '" + client +
         "' send-text hi > send-text 2>&1; echo \"exit $?\" >> send-text; touch done; "
         "exec sleep 600";
}

std::string file_text(const std::string& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Outside programs kept out, one opens hundreds of connections to the
// coordinator and to a pane's session host, and starts a request on each,
// over and over: they take only the places kept for such programs and are
// closed soon after, while a program in the pane is served all along.
TEST(Connections, OutsideProgramsCrowdOutNoPane) {
  base::raise_descriptor_limit();
  Sandbox sandbox;
  auto coordinator = sandbox.start_coordinator();
  auto app = sandbox.start_fake_app();
  const std::string folder = sandbox.root() + "/pane";
  std::filesystem::create_directory(folder);
  const ClientRun opened = run_client({"new-tab", "--", "/bin/sh", "-c", pane_script(folder)});
  ASSERT_EQ(opened.status, 0) << opened.err;
  const std::string coordinator_path = sandbox.coordinator_endpoint().path();
  const std::string host_path = session_path(opened.out.substr(0, opened.out.find('\n')));
  // From here on the test is an outside program kept out.
  std::ofstream(sandbox.root() + "/config/outside.toml") << "[control]\noutside_programs = false\n";
  EXPECT_FALSE(lists_sessions(sandbox));

  constexpr size_t kFlood = 300;
  std::vector<base::UniqueFd> flood;
  for (const std::string& path : {coordinator_path, host_path})
    for (size_t i = 0; i < kFlood; ++i) flood.push_back(test_support::start_a_request(path));
  std::ofstream(folder + "/go").close();
  // The flood goes on while the pane's program runs: a few closed ones are
  // opened again at a time.
  constexpr size_t kReopened = 32;
  EXPECT_TRUE(wait_for("the pane's program to finish", [&] {
    size_t reopened = 0;
    for (size_t i = 0; i < flood.size() && reopened < kReopened; ++i) {
      if (!test_support::hung_up(flood[i])) continue;
      const std::string& path = i < kFlood ? coordinator_path : host_path;
      flood[i] = test_support::start_a_request(path);
      ++reopened;
    }
    return std::filesystem::exists(folder + "/done");
  }));
  const std::string listed = file_text(folder + "/list");
  EXPECT_TRUE(listed.ends_with("exit 0\n")) << listed;
  const std::string sent = file_text(folder + "/send-text");
  EXPECT_EQ(sent, "exit 0\n");
  // Each was told why as it came, and none is kept waiting for long.
  EXPECT_TRUE(wait_for("the outside connections to be closed",
                       [&] { return std::ranges::all_of(flood, test_support::hung_up); }));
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
