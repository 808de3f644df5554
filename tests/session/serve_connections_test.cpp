// How a session host copes with connections that come in floods or never
// go, and how it goes itself: a real host and real sockets.

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "base/descriptor_limit.hpp"
#include "base/unique_fd.hpp"
#include "ipc/platform/gate.hpp"
#include "session/client_connection.hpp"
#include "session_client_support.hpp"
#include "support/harness/process_status.hpp"
#include "support/harness/silent_connection.hpp"
#include "support/harness/wait_for.hpp"

namespace marlinth::session::testing {
namespace {

namespace event = ipc::session::event;
using test_support::closed_by_peer;
using test_support::open_descriptors;
using test_support::thread_count;
using test_support::wait_for;

TEST(ServeConnections, SilentConnectionsCostNoThreadAndAreClosed) {
  base::raise_descriptor_limit();
  auto served = serve_script("exec sleep 600");
  ASSERT_TRUE(served);
  const size_t threads_before = thread_count(served->pid()).value_or(0);
  // A client that talks has the stat files of its ancestors kept open from
  // then on: counted in the baseline, so only the silent ones' count.
  {
    auto talking = TestClient::connect(served->socket_path());
    ASSERT_TRUE(talking);
    EXPECT_TRUE(talking->wait_for(is<event::Update>));
  }
  const size_t descriptors_before = open_descriptors(served->pid());

  constexpr size_t kSilent = 100;
  std::vector<base::UniqueFd> silent;
  for (size_t i = 0; i < kSilent; ++i) {
    silent.push_back(test_support::silent_connection(served->socket_path()));
    ASSERT_TRUE(silent.back()) << i;
  }
  // The host accepts each one, holding its socket but starting no thread,
  // and closes it after the hello's time of silence: an end that only an
  // accepted connection sees. On a loaded machine the first may be closed
  // before the last is accepted, so the ends are what is waited for, with
  // the host's threads watched all along.
  size_t most_threads = 0;
  EXPECT_TRUE(wait_for("the host to close them all", [&] {
    most_threads = std::max(most_threads, thread_count(served->pid()).value_or(0));
    return std::ranges::all_of(silent, closed_by_peer);
  }));
  EXPECT_LT(most_threads, threads_before + 5);
  EXPECT_TRUE(wait_for("the host to let their descriptors go",
                       [&] { return open_descriptors(served->pid()) < descriptors_before + 5; }));
  // A client that talks is served as ever.
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  EXPECT_TRUE(client->wait_for(is<event::Update>));
}

std::optional<std::string> refusal(TestClient& client) {
  auto first = client.wait_for([](const auto&) { return true; });
  if (!first) return std::nullopt;
  const auto* restricted = std::get_if<event::Restricted>(&*first);
  if (!restricted) return std::nullopt;
  return restricted->text;
}

TEST(ServeConnections, ConnectionsBeyondTheLimitAreToldWhy) {
  base::raise_descriptor_limit();
  auto served = serve_script("exec sleep 600");
  ASSERT_TRUE(served);
  // The test is an outside program: it gets the places not kept for the
  // system's own programs.
  const size_t open_to_all = kMaxConnections - kReservedConnections;
  std::vector<TestClient> clients;
  for (size_t i = 0; i < open_to_all; ++i) {
    auto client = TestClient::connect(served->socket_path());
    ASSERT_TRUE(client) << i;
    clients.push_back(std::move(*client));
  }
  // Two threads a client (receiver and sender), and no more clients.
  EXPECT_LT(thread_count(served->pid()).value_or(SIZE_MAX), 2 * open_to_all + 20);

  auto extra = TestClient::connect(served->socket_path());
  ASSERT_TRUE(extra);
  EXPECT_EQ(refusal(*extra),
            "this session is serving too many connections (128); try again once some have closed");
  EXPECT_TRUE(extra->wait_for([](const auto&) { return false; }, std::chrono::seconds(5)) ==
                  std::nullopt &&
              extra->ended());

  // Once one leaves, the next gets in.
  clients.pop_back();
  EXPECT_TRUE(wait_for("a place to come free", [&] {
    auto next = TestClient::connect(served->socket_path());
    return next && next->wait_for(is<event::Update>).has_value();
  }));
}

// With outside programs kept out, their connections take places only from
// a few of their own: each is told why it may do little, one past them is
// told those places are taken, and each goes soon after its refusal, long
// before a client that may do more would be closed for idling.
TEST(ServeConnections, OutsideProgramsHaveAFewPlacesOfTheirOwn) {
  ServeOptions options;
  options.program = {"/bin/sh", "-c", "exec sleep 600"};
  options.outside_programs = false;
  auto served = ServedSession::start(options);
  ASSERT_TRUE(served);
  std::vector<TestClient> outside;
  for (size_t i = 0; i < ipc::kRestrictedConnections; ++i) {
    auto client = TestClient::connect(served->socket_path());
    ASSERT_TRUE(client) << i;
    const auto text = refusal(*client);
    ASSERT_TRUE(text) << i;
    EXPECT_NE(text->find("control.outside_programs"), std::string::npos) << *text;
    outside.push_back(std::move(*client));
  }
  auto extra = TestClient::connect(served->socket_path());
  ASSERT_TRUE(extra);
  EXPECT_EQ(refusal(*extra),
            "this session is serving too many connections of programs outside Marlinth's panes "
            "(16); try again once some have closed");

  constexpr std::chrono::seconds kSoon{30};
  for (auto& client : outside) {
    EXPECT_FALSE(client.wait_for([](const auto&) { return false; }, kSoon));
    EXPECT_TRUE(client.ended());
  }
  // Their places come free.
  auto next = TestClient::connect(served->socket_path());
  ASSERT_TRUE(next);
  const auto text = refusal(*next);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("control.outside_programs"), std::string::npos) << *text;
}

TEST(ServeStop, AStopSignalEndsTheSessionAndTakesItsEndpoint) {
  auto served = serve_script("exec sleep 600");
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->wait_for(is<event::Update>));

  ASSERT_EQ(::kill(served->pid(), SIGTERM), 0);
  EXPECT_TRUE(client->wait_for(is<event::Exited>));
  EXPECT_EQ(served->wait_exit(), 0);
  EXPECT_FALSE(std::filesystem::exists(served->socket_path()));
}

}  // namespace
}  // namespace marlinth::session::testing
