// marlinthd as a process: start-up, the single-instance lock, start-up
// failures and the two ways it stops by itself.

#include <gtest/gtest.h>

#include <filesystem>

#include "daemon/command_line.hpp"
#include "daemon/harness.hpp"
#include "ipc/client.hpp"
#include "ipc/session/requests.hpp"

namespace marlinth::daemon::testing {
namespace {

TEST(Startup, SecondCoordinatorOfTheInstanceLeavesTheFirstAlone) {
  Sandbox sandbox;
  auto first = sandbox.start_coordinator();

  ChildProcess second(sandbox.bin("marlinthd"), {});
  EXPECT_EQ(second.wait_exit(), 0);
  EXPECT_EQ(second.read_stderr(), "marlinthd: a coordinator is already running\n");
  EXPECT_EQ(second.read_line(1s), std::nullopt);  // never "ready"

  EXPECT_TRUE(process_alive(first.pid()));
  EXPECT_TRUE(list_sessions(sandbox.coordinator_endpoint()).empty());

  // Another instance is another set of sessions, with a coordinator of its own.
  ChildProcess other(sandbox.bin("marlinthd"), {}, {{"MARLINTH_INSTANCE", "other"}});
  EXPECT_EQ(other.read_line(), "ready");
}

TEST(Startup, MissingSessionHostFailsBeforeReady) {
  Sandbox sandbox;
  std::filesystem::remove(sandbox.bin("marlinth-session"));
  ChildProcess coordinator(sandbox.bin("marlinthd"), {});
  EXPECT_EQ(coordinator.wait_exit(), 1);
  EXPECT_EQ(coordinator.read_stderr(),
            "Error: the session host " + sandbox.bin("marlinth-session") + " is missing\n");
  EXPECT_EQ(coordinator.read_line(1s), std::nullopt);
}

TEST(Startup, CommandLineWords) {
  Sandbox sandbox;
  ChildProcess version(sandbox.bin("marlinthd"), {"--version", "ignored"});
  EXPECT_EQ(version.read_line(), "marlinthd 0.9.14 (stable, f1320f9, 2026-10-21)");
  EXPECT_EQ(version.wait_exit(), 0);

  ChildProcess unknown(sandbox.bin("marlinthd"), {"-x"});
  EXPECT_EQ(unknown.wait_exit(), 1);
  // The usage text ends the message, and the report then ends its last line.
  EXPECT_EQ(unknown.read_stderr(),
            "Error: unknown option -x\n\n" + std::string(usage_text()) + "\n");
}

TEST(IdleExit, ZeroLimitStopsAtTheFirstCheck) {
  Sandbox sandbox;
  ChildProcess coordinator(sandbox.bin("marlinthd"), {}, {{"MARLINTH_IDLE_EXIT_SECS", "0"}});
  EXPECT_EQ(coordinator.wait_exit(), 0);
  const std::string all = sandbox.log_text();
  EXPECT_NE(all.find("no sessions, app or requests for 0ns; stopping"), std::string::npos) << all;
}

TEST(IdleExit, ShortLimitWaitsForTheLastSessionToEnd) {
  Sandbox sandbox;
  auto idle = sandbox.start_coordinator({{"MARLINTH_IDLE_EXIT_SECS", "1"}});
  EXPECT_EQ(idle.wait_exit(), 0);

  // A session left running by an earlier coordinator keeps the next one busy.
  auto earlier = sandbox.start_coordinator();
  auto reply = ask(sandbox.coordinator_endpoint(), start_request());
  ASSERT_TRUE(reply && std::holds_alternative<ipc::reply::Started>(*reply));
  const ipc::SessionInfo session = std::get<ipc::reply::Started>(*reply).session;
  ASSERT_TRUE(ask(sandbox.coordinator_endpoint(), ipc::request::Stop{}));
  ASSERT_EQ(earlier.wait_exit(), 0);

  auto busy = sandbox.start_coordinator({{"MARLINTH_IDLE_EXIT_SECS", "1"}});
  EXPECT_EQ(busy.wait_exit(4s), std::nullopt);  // several checks found the session

  auto host = ipc::Client::open(ipc::endpoint_for_test(session.endpoint), "marlinth-cli");
  ASSERT_TRUE(host);
  ASSERT_TRUE(
      ipc::session::send_session_request(host->connection().writer, ipc::session::request::End{}));
  EXPECT_EQ(busy.wait_exit(), 0);
}

TEST(IdleExit, RemovedEndpointStopsTheCoordinator) {
  Sandbox sandbox;
  auto coordinator = sandbox.start_coordinator({{"MARLINTH_IDLE_EXIT_SECS", "2"}});
  auto app = sandbox.start_fake_app();  // a linked app does not keep it alive past this
  std::filesystem::remove(sandbox.runtime_dir() + "/coordinator.sock");
  EXPECT_EQ(coordinator.wait_exit(), 0);
}

}  // namespace
}  // namespace marlinth::daemon::testing
