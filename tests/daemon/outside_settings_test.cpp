// Whether programs outside Marlinth may drive the coordinator comes from the
// settings file, read again for each connection: a change needs no restart.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <variant>

#include "daemon/harness.hpp"

namespace marlinth::daemon::testing {
namespace {

bool listed(const Sandbox& sandbox) {
  auto reply = ask(sandbox.coordinator_endpoint(), ipc::request::ListSessions{});
  return reply && std::holds_alternative<ipc::reply::SessionList>(*reply);
}

void write_setting(const Sandbox& sandbox, bool allowed) {
  // XDG_CONFIG_HOME is the sandbox's "config" folder.
  const std::filesystem::path folder = sandbox.root() + "/config/marlinth";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "config.toml")
      << "[control]\noutside_programs = " << (allowed ? "true" : "false") << "\n";
}

TEST(OutsideSettings, EachConnectionReadsTheSettingsFile) {
  Sandbox sandbox(Sandbox::Outside::Refused);
  auto coordinator = sandbox.start_coordinator();
  EXPECT_FALSE(listed(sandbox));
  write_setting(sandbox, true);
  EXPECT_TRUE(listed(sandbox));
  write_setting(sandbox, false);
  EXPECT_FALSE(listed(sandbox));
  ASSERT_TRUE(ask(sandbox.coordinator_endpoint(), ipc::request::Stop{}));
  EXPECT_EQ(coordinator.wait_exit(), 0);
}

}  // namespace
}  // namespace marlinth::daemon::testing
