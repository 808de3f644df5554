// Real interactive shells in a pty, each in a temporary HOME so that no rc
// file of the machine's user leaks in.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pty_support.hpp"
#include "session/start_program.hpp"

namespace marlinth::session {
namespace {

using testing::collect_until;
using testing::Collected;
using testing::contains;
using testing::session_gone;
using testing::TempDir;

struct ShellCase {
  std::string_view program;
  std::vector<std::string> args;
};

void PrintTo(const ShellCase& c, std::ostream* out) {
  *out << c.program;
}

class InteractiveShell : public ::testing::TestWithParam<ShellCase> {};

TEST_P(InteractiveShell, RunsTypedCommandsInTheGivenSize) {
  const auto& shell = GetParam();
  if (!std::filesystem::exists(shell.program)) GTEST_SKIP() << shell.program << " is not installed";
  TempDir home;
  // zsh would otherwise greet a HOME without rc files with its set-up menu.
  std::ofstream(home.path() / ".zshrc") << "";

  StartOptions options = start_options({31, 97, 0, 0});
  options.command.program = std::string(shell.program);
  options.command.args = shell.args;
  options.command.cwd = home.path().string();
  for (std::string_view name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
    auto folder = home.path() / std::string(name);
    std::filesystem::create_directories(folder);
    set_env(options.command, std::string(name),
            name == "HOME" ? home.path().string() : folder.string());
  }
  auto started = start_program(std::move(options));
  ASSERT_TRUE(started) << started.error().chain();
  pid_t pid = started->program->pid();

  Collected seen;
  auto wait_for = [&](std::string_view text) {
    collect_until(started->program_receiver, seen,
                  [text](const Collected& c) { return contains(c, text); });
    return contains(seen, text);
  };
  // Something is written once the shell is up (its prompt); input typed
  // before that could be discarded by a line editor starting.
  collect_until(started->program_receiver, seen,
                [](const Collected& c) { return !c.text.empty(); });

  // The quotes make the typed line differ from the command's output.
  ASSERT_EQ(started->input_sender.type("stty size; echo hel''lo\r"), InputQueued::Yes);
  EXPECT_TRUE(wait_for("hello")) << seen.text;
  EXPECT_TRUE(contains(seen, "31 97")) << seen.text;

  ASSERT_EQ(started->input_sender.type("exit\r"), InputQueued::Yes);
  collect_until(started->program_receiver, seen, [](const Collected&) { return false; });
  EXPECT_TRUE(seen.ended);

  std::optional<ProgramHandle> program(std::move(started->program));
  ASSERT_TRUE(watch_program_exit(program, started->wake_sender));
  auto exit = try_wait_program(*program);
  while (exit && !*exit) {
    auto woke = started->program_receiver.receive_until(std::chrono::steady_clock::now() +
                                                        testing::kPatience);
    ASSERT_TRUE(woke || woke.error() == base::ChannelError::Closed);
    exit = try_wait_program(*program);
  }
  ASSERT_TRUE(exit);
  EXPECT_EQ(**exit, (ProgramExit{true, 0, false, 0})) << seen.text;
  EXPECT_TRUE(session_gone(pid));
}

INSTANTIATE_TEST_SUITE_P(Shells, InteractiveShell,
                         ::testing::Values(ShellCase{"/bin/bash", {}}, ShellCase{"/bin/zsh", {}},
                                           ShellCase{"/usr/bin/fish", {}}),
                         [](const auto& info) {
                           return std::filesystem::path(info.param.program).filename().string();
                         });

}  // namespace
}  // namespace marlinth::session
