// stop: sessions found from the endpoints in the runtime directory, the
// question, the wait for sessions to go, and the coordinator's stop; against
// small session hosts and a small coordinator over real sockets.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <memory>

#include "harness.hpp"

namespace marlinth::cli::testing {
namespace {

namespace req = ipc::session::request;

// Serves both --help, where it is all of standard output, and the unknown option error, where it
// follows the message.
const std::string kStopUsage =
    "Usage: marlinth stop [--yes]\n"
    "\n"
    "Ends every Marlinth session, and the programs running in them, and stops Marlinth's\n"
    "coordinator, so nothing of Marlinth's keeps running (as before uninstalling). Open windows\n"
    "close as their sessions end. Asks first when it can; --yes doesn't ask.\n";

// The reply is captured by value, so the returned function stays usable after the argument is
// gone. It gives the same reply to whatever request arrives.
FakeCoordinator::Answer stop_answer(ipc::CoordinatorReply reply) {
  return [reply](const ipc::CoordinatorRequest&) { return std::optional(reply); };
}

// Ids run from 1 to count. The hosts are held by pointer so that each stays at one address while
// the vector grows. Tests declare their Sandbox before them, so the hosts are destroyed first.
std::vector<std::unique_ptr<FakeSession>> sessions(size_t count) {
  std::vector<std::unique_ptr<FakeSession>> made;
  for (size_t i = 1; i <= count; ++i)
    made.push_back(std::make_unique<FakeSession>(ipc::SessionId{i}, 36));
  return made;
}

// A socket file whose host is gone: bound, then closed without anyone left
// to accept.
void stale_socket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // One byte less than the array is copied, and the struct starts zeroed, so the path keeps its
  // terminator even when it is cut.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  // Binding is what creates the file. The socket never listens, and closing it doesn't remove the
  // file, so the name remains but a connection to it is refused.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

// Having nothing to stop counts as success, so the command can be run again without harm.
TEST(Stop, NothingRunningAsksNothing) {
  Sandbox sandbox;
  const auto result = sandbox.run({"stop"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Nothing of Marlinth's is running.\n");
}

// The question is about sessions. With none running there is nothing to confirm, so this works
// without --yes although the run has no terminal.
TEST(Stop, OnlyTheCoordinatorIsStoppedWithoutAQuestion) {
  Sandbox sandbox;
  FakeCoordinator coordinator(36, stop_answer(ipc::reply::Done{}));
  const auto result = sandbox.run({"stop"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "No sessions were running; the coordinator stopped.\n");
  EXPECT_EQ(coordinator.requests(), std::vector<ipc::CoordinatorRequest>{ipc::request::Stop{}});
}

TEST(Stop, EndsEverySessionThenTheCoordinator) {
  Sandbox sandbox;
  auto live = sessions(3);
  FakeCoordinator coordinator(36, stop_answer(ipc::reply::Done{}));
  const auto result = sandbox.run({"stop", "--yes"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Ended 3 sessions; the coordinator stopped.\n");
  // Every host must have been asked exactly once, with End and nothing else.
  for (const auto& session : live) {
    EXPECT_TRUE(session->ended());
    EXPECT_EQ(session->requests(), std::vector<ipc::session::SessionRequest>{req::End{}});
  }
  EXPECT_EQ(coordinator.requests().size(), 1u);
}

// Three endpoints exist but just one host answers, so the count is 1. The two dead ones cause
// neither a warning nor a failing status, and with no coordinator running the report leaves that
// part out.
TEST(Stop, SessionsThatAreGoneOrRefuseTheHelloAreNotCounted) {
  Sandbox sandbox;
  auto live = sessions(1);
  stale_socket(sandbox.runtime_dir() + "/00000000000000aa.sock");
  // A host that is exiting: it takes the connection but never says hello.
  FakeSession leaving(ipc::SessionId{0xbb}, 36, std::nullopt, FakeSession::Hello::Close);
  const auto result = sandbox.run({"stop", "-y"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Ended 1 session.\n");
  EXPECT_TRUE(live[0]->ended());
}

// The piped "y" must not pass for consent: without a terminal the command fails with status 2,
// says how many sessions it would have ended, and leaves them running.
TEST(Stop, WithoutATerminalItWillNotAsk) {
  Sandbox sandbox;
  auto live = sessions(2);
  const auto result = sandbox.run({"stop"}, RunOptions().with_input("y\n"));
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "marlinth: this would end 2 sessions running; add --yes to end them without asking\n");
  for (const auto& session : live) EXPECT_FALSE(session->ended());
}

TEST(Stop, OnlyAYesEndsTheSessions) {
  struct Case {
    std::string answer;
    bool ends;
  };
  // Blanks around the answer are ignored. A single y counts in either case but the full word just
  // in lower case, so "YES" ends nothing. An empty line takes the default, which is no.
  const std::vector<Case> cases{{"y\n", true},    {"Y\n", true},  {"  yes \n", true},
                                {"YES\n", false}, {"n\n", false}, {"\n", false}};
  for (const auto& c : cases) {
    Sandbox sandbox;
    auto live = sessions(1);
    // Running on a terminal is what allows the question; the same input through a pipe is refused.
    const auto result = sandbox.run({"stop"}, RunOptions().with_input(c.answer).on_terminal());
    // The prompt ends without a line break and the answer isn't part of the captured output, so
    // the outcome follows on the same line.
    const std::string question = "End 1 session and everything running in them? [y/N] ";
    if (c.ends) {
      EXPECT_EQ(result.status, 0) << c.answer;
      EXPECT_EQ(result.out, question + "Ended 1 session.\n");
    } else {
      // Declining has its own status, 1, apart from the 2 used for errors.
      EXPECT_EQ(result.status, 1) << c.answer;
      EXPECT_EQ(result.out, question + "Nothing was ended.\n");
    }
    EXPECT_EQ(live[0]->ended(), c.ends) << c.answer;
  }
}

// The sessions are already gone when the coordinator refuses, so the error also reports what was
// done. A script sees status 2 although the session did end.
TEST(Stop, CoordinatorThatDoesNotStopIsAnError) {
  Sandbox sandbox;
  auto live = sessions(1);
  FakeCoordinator coordinator(36, stop_answer(ipc::reply::Failed{"no"}));
  const auto result = sandbox.run({"stop", "--yes"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "marlinth: ended 1 session, but the coordinator didn't stop\n");
  EXPECT_TRUE(live[0]->ended());
}

// The coordinator's hello is settled before any session is asked to end. A refusal there leaves
// everything running, unlike a coordinator that accepts the hello and then fails to stop.
TEST(Stop, RefusedCoordinatorHelloEndsNothing) {
  Sandbox sandbox;
  auto live = sessions(1);
  FakeCoordinator coordinator(0, stop_answer(ipc::reply::Done{}));
  const auto result = sandbox.run({"stop", "--yes"});
  EXPECT_EQ(result.status, 2);
  // Just the start is compared, which leaves the reason in the brackets open.
  EXPECT_TRUE(
      result.err.starts_with("marlinth: Marlinth's coordinator didn't take the connection ("))
      << result.err;
  EXPECT_FALSE(live[0]->ended());
}

// The first argument that decides wins: --help before --bogus prints the usage and exits 0, while
// the reverse order is an error.
TEST(Stop, HelpAndUnknownArgumentsAreReadInOrder) {
  Sandbox sandbox;
  auto result = sandbox.run({"stop", "--help", "--bogus"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kStopUsage);
  result = sandbox.run({"stop", "--bogus", "--help"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "marlinth: unknown option --bogus\n\n" + kStopUsage + "\n");
}

// A session host that is stopped (or hung) takes the connection but never
// answers: it is one of ours, so it is ended by signal rather than left
// running while stop reports success.
TEST(Stop, AHostThatDoesNotEndIsKilled) {
  Sandbox sandbox;
  const ipc::SessionId id{0x5e};
  // A real host process is needed here, since the fakes live inside the test and stop has to
  // signal a process of its own.
  ChildProcess host(MARLINTH_BUILD_DIR "/src/session/marlinth-session",
                    {"serve", "--id", ipc::format_session_id(id), "--rows", "24", "--cols", "80",
                     "--cell", "9x18", "--", "sleep", "600"});
  // Wait until the host is serving before freezing it; stopped any earlier, it might have no
  // endpoint for the command to find.
  ASSERT_EQ(host.read_line(), "ready");
  ASSERT_EQ(::kill(host.pid(), SIGSTOP), 0);
  const auto result = sandbox.run({"stop", "--yes"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Ended 1 session.\n");
  // A killed session still counts as ended and the status stays 0, but the user is told on
  // standard error that it took force.
  EXPECT_EQ(result.err, "marlinth: session " + ipc::format_session_id(id) +
                            " didn't end when asked, so it was killed\n");
  // Death by a signal is reported as 128 plus its number, here 128 + 9 = 137. SIGKILL takes effect
  // even on a stopped process, so there is no need to continue it first.
  EXPECT_EQ(host.wait_exit(), 128 + SIGKILL);
}

// What isn't verifiably a session host of ours is never signalled: when it
// doesn't end, stop says so and fails.
TEST(Stop, WhatStillRunsIsNamedAndFailsTheCommand) {
  struct Case {
    const char* name;
    bool coordinator;
    std::string err;
  };
  const Case cases[] = {
      {"alone", false,
       "marlinth: ended 1 session, but session 00000000000000cc is still running\n"},
      {"with the coordinator", true,
       "marlinth: ended 1 session, but session 00000000000000cc is still running; the "
       "coordinator stopped\n"},
  };
  for (const Case& c : cases) {
    Sandbox sandbox;
    auto ending = sessions(1);
    // This host answers the hello and receives End but stays, so it counts as running and not as
    // stale.
    FakeSession hung(ipc::SessionId{0xcc}, 36, std::nullopt, FakeSession::Hello::Answer,
                     FakeSession::OnEnd::Stay);
    // Declared outside the if so that the coordinator, when there is one, lives through the run.
    std::optional<FakeCoordinator> coordinator;
    if (c.coordinator) coordinator.emplace(36, stop_answer(ipc::reply::Done{}));
    const auto result = sandbox.run({"stop", "--yes"});
    EXPECT_EQ(result.status, 2) << c.name;
    // A partial result is told on standard error as a whole, leaving standard output empty. The
    // coordinator is stopped even though a session remains.
    EXPECT_EQ(result.out, "") << c.name;
    EXPECT_EQ(result.err, c.err) << c.name;
    EXPECT_TRUE(ending[0]->ended()) << c.name;
    EXPECT_EQ(hung.requests(), std::vector<ipc::session::SessionRequest>{req::End{}}) << c.name;
  }
}

}  // namespace
}  // namespace marlinth::cli::testing
