// A peer that is there but does not answer (stopped, or hung) is no peer
// that refused: the client says it did not answer in time. Real programs,
// stopped with SIGSTOP.

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "harness.hpp"

namespace marlinth::cli::testing {
namespace {

// A stopped program, let go again (and so able to end) when the test ends.
class Stopped {
 public:
  explicit Stopped(pid_t pid) : pid_(pid) { ::kill(pid_, SIGSTOP); }
  ~Stopped() { ::kill(pid_, SIGCONT); }
  Stopped(const Stopped&) = delete;
  Stopped& operator=(const Stopped&) = delete;

 private:
  pid_t pid_;
};

TEST(NoAnswer, AStoppedSessionHostDidNotAnswerInTime) {
  Sandbox sandbox;
  const std::string settings = sandbox.root() + "/config/settings.toml";
  std::ofstream(settings) << "[control]\noutside_programs = true\n";
  sandbox.set_env("MARLINTH_CONFIG", settings);
  ChildProcess host(MARLINTH_BUILD_DIR "/src/session/marlinth-session",
                    {"serve", "--id", "00000000000000ab", "--", "/bin/sh", "-c", "exec sleep 600"});
  ASSERT_EQ(host.read_line(), "ready");
  ASSERT_EQ(sandbox.run({"send-text", "--pane", "ab", "before"}).status, 0);

  Stopped stopped(host.pid());
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"send-text", "--pane", "ab", "hello"}, {"notify", "--pane", "ab", "hello"}}) {
    const auto result = sandbox.run(args);
    EXPECT_EQ(result.status, 2) << args[0];
    EXPECT_EQ(result.err,
              "marlinth: the session of pane 00000000000000ab didn't answer in time; it may be "
              "stopped or too busy\n")
        << args[0];
  }
}

TEST(NoAnswer, AStoppedCoordinatorDidNotAnswerInTime) {
  Sandbox sandbox;
  const std::string bin = sandbox.root() + "/bin";
  std::filesystem::create_hard_link(MARLINTH_BUILD_DIR "/src/daemon/marlinthd", bin + "/marlinthd");
  std::filesystem::create_hard_link(MARLINTH_BUILD_DIR "/src/session/marlinth-session",
                                    bin + "/marlinth-session");
  ChildProcess coordinator(bin + "/marlinthd", {});
  ASSERT_EQ(coordinator.read_line(), "ready");

  Stopped stopped(coordinator.pid());
  const auto result = sandbox.run({"list"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "marlinth: Marlinth's coordinator didn't answer in time; it may be stopped or too "
            "busy\n");
}

}  // namespace
}  // namespace marlinth::cli::testing
