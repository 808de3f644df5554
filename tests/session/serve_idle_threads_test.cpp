// The threads only some sessions need start when they are first needed: the
// host of an idle shell runs none of them, and the first search and the first
// output worth scanning each start theirs and are served as before. (The
// first connection turned away starts "refusals": ServeConnections covers it.)

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "process_status.hpp"
#include "session_client_support.hpp"

namespace marlinth::session::testing {
namespace {

namespace event = ipc::session::event;
namespace request = ipc::session::request;
using test_support::thread_names;

bool runs_thread(pid_t pid, const std::string& name) {
  const std::vector<std::string> names = thread_names(pid);
  return std::ranges::find(names, name) != names.end();
}

// An idle host with a client that has seen the shell's first prompt.
struct IdleHost {
  IdleHost() : served(ServedSession::start(integrated_bash())) {
    if (served) client = TestClient::connect(served->socket_path());
  }

  ::testing::AssertionResult ready() {
    if (!served || !client) return ::testing::AssertionFailure() << "no host or no client";
    // The prompt shows the home folder as "~": nothing typed, nothing to scan.
    if (!client->wait_for_text("~")) return ::testing::AssertionFailure() << client->screen_text();
    return ::testing::AssertionSuccess();
  }

  std::unique_ptr<ServedSession> served;
  std::optional<TestClient> client;
};

TEST(ServeIdleThreads, AnIdleShellsHostRunsNoSearcherProblemsOrRefusalsThread) {
  IdleHost host;
  ASSERT_TRUE(host.ready());
  for (const char* lazy : {"searcher", "problems", "refusals"})
    EXPECT_FALSE(runs_thread(host.served->pid(), lazy)) << lazy;
  EXPECT_TRUE(runs_thread(host.served->pid(), "pty-reader"));
}

TEST(ServeIdleThreads, TheFirstSearchStartsTheSearcherAndIsAnswered) {
  IdleHost host;
  ASSERT_TRUE(host.ready());
  ASSERT_TRUE(host.client->type_line("echo found-$((6*7))"));
  ASSERT_TRUE(host.client->wait_for_text("found-42"));
  ASSERT_TRUE(host.client->send(request::Search{7, "found-42", false, true}));
  const auto answer = host.client->wait_for([](const ipc::session::SessionEvent& e) {
    const auto* results = std::get_if<event::SearchResults>(&e);
    return results && results->id == 7;
  });
  ASSERT_TRUE(answer);
  const auto& results = std::get<event::SearchResults>(*answer);
  EXPECT_FALSE(results.error);
  EXPECT_EQ(results.matches.size(), 1u);  // the output; the typed line says $((6*7))
  EXPECT_TRUE(runs_thread(host.served->pid(), "searcher"));
}

TEST(ServeIdleThreads, TheFirstCompilerErrorStartsTheProblemsThreadAndIsListed) {
  IdleHost host;
  ASSERT_TRUE(host.ready());
  ASSERT_TRUE(host.client->type_line("printf 'first.c:1:1: error: x\\n'"));
  const auto listed = host.client->wait_for([](const ipc::session::SessionEvent& e) {
    const auto* problems = std::get_if<event::Problems>(&e);
    return problems && std::ranges::any_of(problems->commands, [](const auto& list) {
             return !list.problems.empty() && list.problems.front().file == "first.c";
           });
  });
  EXPECT_TRUE(listed) << host.client->screen_text();
  EXPECT_TRUE(runs_thread(host.served->pid(), "problems"));
}

}  // namespace
}  // namespace marlinth::session::testing
