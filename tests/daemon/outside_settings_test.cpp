// Whether programs outside Marlinth may drive the coordinator comes from the
// settings file, kept loaded and read again when it or a file it includes
// changes: a change counts from the next connection, without a restart.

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

void write_setting(const Sandbox& sandbox, bool allowed, const char* file = "config.toml") {
  // XDG_CONFIG_HOME is the sandbox's "config" folder.
  const std::filesystem::path folder = sandbox.root() + "/config/marlinth";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / file) << "[control]\noutside_programs = " << (allowed ? "true" : "false")
                               << "\n";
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

TEST(OutsideSettings, AChangedIncludedFileCountsFromTheNextConnection) {
  Sandbox sandbox(Sandbox::Outside::Refused);
  auto coordinator = sandbox.start_coordinator();
  const std::filesystem::path folder = sandbox.root() + "/config/marlinth";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "config.toml") << "include = [\"control.toml\"]\n";
  write_setting(sandbox, false, "control.toml");
  EXPECT_FALSE(listed(sandbox));
  write_setting(sandbox, true, "control.toml");
  EXPECT_TRUE(listed(sandbox));
  std::filesystem::remove(folder / "control.toml");
  EXPECT_FALSE(listed(sandbox));
  ASSERT_TRUE(ask(sandbox.coordinator_endpoint(), ipc::request::Stop{}));
  EXPECT_EQ(coordinator.wait_exit(), 0);
}

std::string own_file_name() {
  return std::filesystem::read_symlink("/proc/self/exe").filename().string();
}

// Settings that could not be read are not advice to turn the setting on (the
// file may well set it): the refusal says what kept it from being read, and
// the coordinator logs that.
TEST(OutsideSettings, SettingsThatCannotBeReadAreNamedInTheRefusal) {
  Sandbox sandbox(Sandbox::Outside::Refused);
  auto coordinator = sandbox.start_coordinator();
  auto app = sandbox.start_fake_app();
  const std::filesystem::path folder = sandbox.root() + "/config/marlinth";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "config.toml") << "[control]\noutside_programs = true\n[control]\n";

  const std::string problem = (folder / "config.toml").string() +
                              ":3:2: error: the table is defined twice `control`; keeping the "
                              "last good config";
  const auto reply =
      ask(sandbox.coordinator_endpoint(), ipc::request::AskApp{ipc::app_command::ListPanes{}});
  ASSERT_TRUE(reply && std::holds_alternative<ipc::reply::Failed>(*reply));
  EXPECT_EQ(std::get<ipc::reply::Failed>(*reply).message,
            "Marlinth takes this only from programs started in its panes, and " + own_file_name() +
                " wasn't. control.outside_programs can let programs outside Marlinth control it, "
                "but the settings couldn't be read: " +
                problem);
  EXPECT_NE(sandbox.log_text().find("the settings couldn't be read: " + problem),
            std::string::npos);
}

// A program's file name is the outside world's text: written into the log,
// it can't end the line and forge the next one.
TEST(OutsideSettings, ARefusedProgramsNameCannotForgeLogLines) {
  Sandbox sandbox(Sandbox::Outside::Refused);
  auto coordinator = sandbox.start_coordinator();
  const std::string forger = sandbox.bin("mrn\n[1] 2026-01-01T00:00:00Z info marlinthd: forged");
  std::filesystem::create_hard_link(MARLINTH_BUILD_DIR "/src/cli/marlinth", forger);
  ChildProcess client(forger, {"list"});
  EXPECT_EQ(client.wait_exit(), 2);
  EXPECT_TRUE(wait_for("the refusal in the log", [&] {
    return sandbox.log_text().find(
               "refused a request from a program outside Marlinth: "
               "mrn\\x0a[1] 2026-01-01T00:00:00Z info marlinthd: forged") != std::string::npos;
  }));
  EXPECT_EQ(sandbox.log_text().find("\n[1] "), std::string::npos);
}

}  // namespace
}  // namespace marlinth::daemon::testing
