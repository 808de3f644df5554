// Session hosts through a real coordinator: starting them (the real host
// beside marlinthd, or the stand-in where a host must fail, hang or record
// its command line), listing and probing them, their end, and who may ask.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "daemon/harness.hpp"
#include "ipc/client.hpp"

namespace marlinth::daemon::testing {
namespace {

// Returns a reference into `reply`. Callers pass the temporary from `ask(...)` and must copy the
// result within the same statement, as `const ipc::SessionInfo session = started(...)` does; a
// reference kept longer would dangle. It throws because a function that returns a value can't use
// ASSERT: gtest reports the exception, with the coordinator's own message for a Failed reply, as
// the test's failure. Any other kind of reply makes std::get throw.
const ipc::SessionInfo& started(const std::optional<ipc::CoordinatorReply>& reply) {
  if (!reply) throw std::runtime_error("no reply");
  if (const auto* failed = std::get_if<ipc::reply::Failed>(&*reply))
    throw std::runtime_error(failed->message);
  return std::get<ipc::reply::Started>(*reply).session;
}

// Asks the coordinator again until it lists `session` and nothing else.
::testing::AssertionResult lists_only(const Sandbox& sandbox, const ipc::SessionInfo& session,
                                      std::string_view what) {
  return wait_for(
      what,
      [&] {
        // Compares the whole vector, so a second entry, a duplicate or a changed pid or label
        // keeps the wait going until kPatience runs out.
        return list_sessions(sandbox.coordinator_endpoint()) ==
               std::vector<ipc::SessionInfo>{session};
      },
      kPatience, kAskPause);
}

// A socket file that nothing listens on, as a crashed host leaves behind.
void leave_dead_socket(const std::string& path) {
  // bind creates the file and close doesn't remove it, so closing without ever calling listen
  // leaves a path that refuses connections.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  // ASSERT needs a function returning void, and it leaves only this helper: the calling test goes
  // on after a failure here.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

TEST(Sessions, StartedHostIsListedUntilItIsKilled) {
  Sandbox sandbox;
  auto coordinator = sandbox.start_coordinator();
  const auto endpoint = sandbox.coordinator_endpoint();

  const ipc::SessionInfo session = started(ask(endpoint, start_request()));
  EXPECT_EQ(session.label, "default shell");
  EXPECT_EQ(session.endpoint,
            sandbox.runtime_dir() + "/" + ipc::format_session_id(session.id) + ".sock");
  EXPECT_TRUE(process_alive(static_cast<pid_t>(session.pid)));
  EXPECT_EQ(list_sessions(endpoint), std::vector<ipc::SessionInfo>{session});

  // SIGKILL can't be caught, so the host gets no chance to remove its own socket file.
  ASSERT_EQ(::kill(static_cast<pid_t>(session.pid), SIGKILL), 0);
  // The killed host leaves its socket file; the next listing deletes it.
  EXPECT_TRUE(wait_for(
      "an empty listing", [&] { return list_sessions(endpoint).empty(); }, kPatience, kAskPause));
  // This wait only looks at the file and asks for no further listing, so the deletion has to come
  // from the listings already made above.
  EXPECT_TRUE(wait_for("the killed host's socket file to go",
                       [&] { return !std::filesystem::exists(session.endpoint); }));
}

TEST(Sessions, CommandLineAndEnvironmentReachTheHost) {
  Sandbox sandbox(Sandbox::Outside::Allowed, Sandbox::Host::Standin);
  const std::string record = sandbox.root() + "/args.txt";
  // The coordinator gets a MARLINTH_SHELL_ENV of its own, so the test can tell whether a host
  // receives the request's pairs or merely inherits this value.
  auto coordinator = sandbox.start_coordinator(
      {{"MARLINTH_STANDIN_RECORD", record}, {"MARLINTH_SHELL_ENV", "FROM_THE_COORDINATOR=1"}});
  // The values differ from one another so that a swapped pair shows up in the record: 24 rows, 80
  // columns and a 9 by 18 cell must arrive as `--rows 24 --cols 80 --cell 9x18`. The pairs hold a
  // backslash and a newline, the two characters that need escaping.
  ipc::request::StartSessionFrom request{
      ipc::LaunchSpec{"/bin/sleep", {"600"}, "/tmp"}, base::TermSize{24, 80, 9, 18},
      ipc::TermOptions{true, "xterm-256color"},
      ipc::ShellOptions{"bash", {{"A", "x\\y"}, {"B", "1\n2"}}, "ls", ipc::CmdClink::Inject},
      "laptop"};
  const ipc::SessionInfo session = started(ask(sandbox.coordinator_endpoint(), request));
  EXPECT_EQ(session.label, "/bin/sleep");

  std::ifstream in(record);
  std::stringstream text;
  text << in.rdbuf();
  // One argument per line, with `--` dividing the host's options from the program and its
  // arguments. Pairs are joined by a newline, so a newline inside a value is written as backslash
  // and n, and a backslash is doubled: A's `x\y` arrives as `x\\y`, and B's two-line value as
  // `1\n2` on one line.
  const std::string expected =
      "serve\n--id\n" + ipc::format_session_id(session.id) +
      "\n--rows\n24\n--cols\n80\n--cell\n9x18\n--cwd\n/tmp\n--shell-integration\n--term\n"
      "xterm-256color\n--shell-id\nbash\n--init\nls\n--cmd-clink\ninject\n--from\nlaptop\n"
      "--\n/bin/sleep\n600\nMARLINTH_SHELL_ENV=A=x\\\\y\nB=1\\n2\n";
  EXPECT_EQ(text.str(), expected);

  // Without pairs, the coordinator's own MARLINTH_SHELL_ENV never reaches a host.
  started(ask(sandbox.coordinator_endpoint(), start_request()));
  std::ifstream again(record);
  std::stringstream plain;
  plain << again.rdbuf();
  EXPECT_NE(plain.str().find("no MARLINTH_SHELL_ENV"), std::string::npos) << plain.str();
}

TEST(Sessions, FailedStartsAnswerFailedAndKeepTheConnection) {
  struct Case {
    std::string hook;
    std::string failure;
  };
  // The three ways a start can fail: the host gives a reason, which is passed on word for word; it
  // exits without one; or it says nothing until the coordinator stops waiting.
  const std::vector<Case> cases = {
      {"fail", "the stand-in was told to fail"},
      {"exit", "the session host exited without starting"},
      {"silent", "the session host didn't start in time"},
  };
  for (const auto& c : cases) {
    Sandbox sandbox(Sandbox::Outside::Allowed, Sandbox::Host::Standin);
    auto coordinator = sandbox.start_coordinator({{"MARLINTH_STANDIN_START", c.hook}});
    // One client carries both requests, because the second must be answered on the connection that
    // has just seen a start fail.
    auto client = ipc::Client::open(sandbox.coordinator_endpoint(), "marlinth-cli");
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->send(ipc::CoordinatorRequest(start_request())));
    // For "silent" the reply comes only after the coordinator's own time limit for a start, so
    // kPatience has to be longer than that limit.
    auto reply = client->receive<ipc::CoordinatorReply>(kPatience);
    ASSERT_TRUE(reply);
    EXPECT_EQ(failure_text(*reply), c.failure) << c.hook;
    ASSERT_TRUE(client->send(ipc::CoordinatorRequest(ipc::request::ListSessions{})));
    auto list = client->receive<ipc::CoordinatorReply>(kPatience);
    ASSERT_TRUE(list && std::holds_alternative<ipc::reply::SessionList>(*list)) << c.hook;
    EXPECT_TRUE(std::get<ipc::reply::SessionList>(*list).sessions.empty()) << c.hook;
  }
}

TEST(Sessions, HostThatCannotStartItsProgramFailsWithItsReason) {
  Sandbox sandbox;
  auto coordinator = sandbox.start_coordinator();
  const auto endpoint = sandbox.coordinator_endpoint();
  const std::string failure = failure_text(ask(endpoint, start_request("/no/such/program")));
  // Only the beginning is compared, as the rest is the reason for the failure, whose wording isn't
  // fixed here.
  EXPECT_TRUE(failure.starts_with("starting /no/such/program: failed to start /no/such/program: "))
      << failure;
  EXPECT_TRUE(list_sessions(endpoint).empty());
  // The host removed its endpoint before it went.
  auto hosts = ipc::list_sessions(std::string("t"));
  // Checked before it is dereferenced, so that a listing that failed can't pass for an empty one.
  ASSERT_TRUE(hosts);
  EXPECT_TRUE(hosts->empty());
}

TEST(Sessions, NextCoordinatorFindsRunningSessionsAndDeletesDeadSockets) {
  Sandbox sandbox;
  auto first = sandbox.start_coordinator();
  const ipc::SessionInfo session =
      started(ask(sandbox.coordinator_endpoint(), start_request("/bin/cat")));
  auto stop = ask(sandbox.coordinator_endpoint(), ipc::request::Stop{});
  ASSERT_TRUE(stop && std::holds_alternative<ipc::reply::Done>(*stop));
  // The first coordinator must be gone before the dead socket is made and the second one starts;
  // otherwise it could be the one that cleans up or answers.
  EXPECT_EQ(first.wait_exit(), 0);
  EXPECT_TRUE(process_alive(static_cast<pid_t>(session.pid)));  // sessions outlive coordinators
  // A host that crashed while no coordinator ran.
  const std::string dead = sandbox.runtime_dir() + "/00000000000000aa.sock";
  leave_dead_socket(dead);

  // The new coordinator learns pid and label from the host itself.
  auto second = sandbox.start_coordinator();
  // Waited for: on a loaded machine a probe may miss one listing's deadline.
  EXPECT_TRUE(lists_only(sandbox, session, "a listing of the live session alone"));
  // Not waited for: the file must already be gone once a listing has shown the live session alone.
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_NE(sandbox.log_text().find("removing " + dead + ", left by a session that ended"),
            std::string::npos);
}

TEST(Sessions, HungHostIsLeftOutButKept) {
  Sandbox sandbox(Sandbox::Outside::Allowed, Sandbox::Host::Standin);
  auto coordinator = sandbox.start_coordinator({{"MARLINTH_STANDIN_DESCRIBE", "hang"}});
  const ipc::SessionInfo session = started(ask(sandbox.coordinator_endpoint(), start_request()));
  // Started here, so listed without a probe.
  EXPECT_EQ(list_sessions(sandbox.coordinator_endpoint()).size(), 1u);

  ASSERT_TRUE(ask(sandbox.coordinator_endpoint(), ipc::request::Stop{}));
  EXPECT_EQ(coordinator.wait_exit(), 0);
  auto next = sandbox.start_coordinator({{"MARLINTH_STANDIN_DESCRIBE", "hang"}});
  EXPECT_TRUE(list_sessions(sandbox.coordinator_endpoint()).empty());
  // Silence doesn't prove that a host is dead. Deleting the socket file would cut off a session
  // that may still be running.
  EXPECT_TRUE(std::filesystem::exists(session.endpoint));
  EXPECT_NE(sandbox.log_text().find("the session at " + session.endpoint + " didn't answer"),
            std::string::npos);
}

// A host that missed one probe is probed again once that probe has given up,
// and listed when it answers: not answering once does not lose a session.
TEST(Sessions, HostThatMissedAProbeIsProbedAgainLater) {
  Sandbox sandbox(Sandbox::Outside::Allowed, Sandbox::Host::Standin);
  // The hook is set only here. The host keeps the environment it was started with, so it still
  // ignores one probe after the next coordinator starts without the hook.
  auto coordinator = sandbox.start_coordinator({{"MARLINTH_STANDIN_DESCRIBE", "hang-once"}});
  const ipc::SessionInfo session = started(ask(sandbox.coordinator_endpoint(), start_request()));
  ASSERT_TRUE(ask(sandbox.coordinator_endpoint(), ipc::request::Stop{}));
  EXPECT_EQ(coordinator.wait_exit(), 0);

  // The next coordinator's first probe (at its start-up) is left unanswered.
  auto next = sandbox.start_coordinator();
  EXPECT_NE(sandbox.log_text().find("the session at " + session.endpoint + " didn't answer"),
            std::string::npos);
  // Asked repeatedly, since a single listing could come before the new probe has its answer.
  EXPECT_TRUE(lists_only(sandbox, session, "a listing of the session once it answers"));
}

TEST(Outside, RefusedAllButStopUnlessAllowed) {
  Sandbox sandbox(Sandbox::Outside::Refused);
  auto coordinator = sandbox.start_coordinator();
  auto client = ipc::Client::open(sandbox.coordinator_endpoint(), "marlinth-cli");
  ASSERT_TRUE(client);
  // `daemon_tests` is the file name of this test's own executable, so renaming the binary changes
  // the expected text.
  const std::string refusal =
      "Marlinth takes this only from programs started in its panes, and daemon_tests wasn't. To "
      "let programs "
      "outside Marlinth control it, turn on control.outside_programs (Settings, Automation)";
  // Stop is left out because it is allowed and would end the coordinator; it is sent last, on the
  // same connection, which shows that four refusals didn't close it.
  const std::vector<ipc::CoordinatorRequest> refused = {ipc::request::ListSessions{},
                                                        start_request(), ipc::request::GetLayout{},
                                                        ipc::request::LinkApp{}};
  for (const auto& request : refused) {
    ASSERT_TRUE(client->send(request));
    auto reply = client->receive<ipc::CoordinatorReply>(kPatience);
    ASSERT_TRUE(reply);
    // A request has no printable name, so its index in the variant tells which one failed.
    EXPECT_EQ(failure_text(*reply), refusal) << request.index();
  }
  auto hosts = ipc::list_sessions(std::string("t"));
  // The coordinator refuses ListSessions here, so the check uses a listing that isn't asked of it.
  ASSERT_TRUE(hosts);
  EXPECT_TRUE(hosts->empty());  // the refused start started nothing
  ASSERT_TRUE(client->send(ipc::CoordinatorRequest(ipc::request::Stop{})));
  auto done = client->receive<ipc::CoordinatorReply>(kPatience);
  EXPECT_TRUE(done && std::holds_alternative<ipc::reply::Done>(*done));
  EXPECT_EQ(coordinator.wait_exit(), 0);
}

}  // namespace
}  // namespace marlinth::daemon::testing
