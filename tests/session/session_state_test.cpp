// The session state and step with a real bash in a real pty.

#include <gtest/gtest.h>

#include "pty_support.hpp"
#include "session/session_state.hpp"
#include "session/start_program.hpp"
#include "support/env_guard.hpp"
#include "wait_for.hpp"

namespace marlinth::session {
namespace {

using namespace std::chrono_literals;

class SessionStateTest : public ::testing::Test {
 protected:
  SessionState start(std::string program, std::vector<std::string> args = {}) {
    env_.set("HOME", home_.path().string());
    StartOptions options = start_options({10, 40, 0, 0});
    options.command.program = std::move(program);
    options.command.args = std::move(args);
    options.command.cwd = home_.path().string();
    auto started = start_program(std::move(options));
    EXPECT_TRUE(started) << started.error().chain();
    return SessionState(vt::VtTerminal(started->size, {}), std::move(*started));
  }

  // Steps until `done` holds; each step waits for the program at most 100 ms.
  template <class Done>
  static ::testing::AssertionResult step_until(SessionState& state, std::string_view what,
                                               Done done) {
    bool stepped = true;
    auto held = test_support::wait_for(
        what, [&] { return done() || !(stepped = session_step(state, 100ms).has_value()); },
        testing::kPatience, 0ms);
    if (!stepped) return ::testing::AssertionFailure() << "a step failed waiting for " << what;
    return held;
  }

  // Steps until the screen shows `text`.
  static ::testing::AssertionResult wait_for_text(SessionState& state, std::string_view text) {
    return step_until(state, "the screen to show " + std::string(text), [&] {
      return core::screen_text(session_screen(state)).find(text) != std::string::npos;
    });
  }

  static ::testing::AssertionResult wait_exit(SessionState& state) {
    return step_until(state, "the program to exit", [&] { return state.exit.has_value(); });
  }

  testing::TempDir home_;
  test_support::EnvGuard env_;
};

TEST_F(SessionStateTest, SecretInputIsFlaggedWhileTheProgramReadsWithoutEcho) {
  auto state = start("/bin/bash", {"--norc", "--noprofile"});
  write_input(state, "PS1='ready> '\r");
  ASSERT_TRUE(wait_for_text(state, "ready> "));
  write_input(state, "read -s secret; echo got-${#secret}\r");
  EXPECT_TRUE(step_until(state, "secret input to be flagged",
                         [&] { return (session_screen(state).modes & core::mode::kNoEcho) != 0; }));
  write_input(state, "abc\r");
  ASSERT_TRUE(wait_for_text(state, "got-3"));
  EXPECT_EQ(core::screen_text(session_screen(state)).find("abc"), std::string::npos);
  EXPECT_FALSE(session_screen(state).modes & core::mode::kNoEcho);
  end_program(state);
}

// A shell that marks its prompt but not where output starts: Enter at a
// command line starts the output on the next line, until the shell sends an
// output start of its own.
TEST_F(SessionStateTest, EnterAtACommandLineGuessesTheOutputStart) {
  auto state = start("/bin/bash", {"--norc", "--noprofile"});
  state.guess_output_start = true;
  write_input(state, "PS1='\\[\\e]133;A\\a\\]guess> \\[\\e]133;B\\a\\]'\r");
  ASSERT_TRUE(step_until(state, "a command line", [&] {
    return state.blocks.current && state.blocks.current->command_start;
  }));
  const uint64_t prompt_line = state.blocks.current->prompt.line;
  write_input(state, "echo guessed\r");
  ASSERT_TRUE(step_until(state, "the command's block to end", [&] {
    return !state.blocks.blocks.empty() && state.blocks.blocks.back().end;
  }));
  const Block& block = state.blocks.blocks.back();
  EXPECT_EQ(block.command, "echo guessed");
  EXPECT_EQ(block.prompt.line, prompt_line);
  ASSERT_TRUE(block.output_start);
  EXPECT_EQ(*block.output_start, (ipc::session::Position{prompt_line + 1, 0}));
  EXPECT_TRUE(state.guess_output_start);
  write_input(state, "printf '\\e]133;C\\a'\r");
  ASSERT_TRUE(
      step_until(state, "the shell's own output start", [&] { return !state.guess_output_start; }));
  end_program(state);
}

TEST_F(SessionStateTest, ProgramExitEndsTheSessionAndIsReaped) {
  auto state = start("/bin/sh", {"-c", "printf done; exit 7"});
  ASSERT_TRUE(wait_quiet(state, 60s, testing::kPatience));
  ASSERT_TRUE(state.exit);
  EXPECT_TRUE(state.output_ended);
  EXPECT_EQ(*state.exit, (ProgramExit{true, 7, false, 0}));
  EXPECT_EQ(core::screen_text(session_screen(state)), "done\n");
  pid_t pid = state.program->pid();
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
}

TEST_F(SessionStateTest, HungUpProgramThatRunsOnIsKilledAfterTheGrace) {
  auto state = start("/bin/sh", {"-c", "trap '' HUP; echo armed; while :; do sleep 1; done"});
  ASSERT_TRUE(wait_for_text(state, "armed"));
  end_program(state);
  ASSERT_TRUE(wait_exit(state));
  EXPECT_TRUE(state.kill_done);
  EXPECT_TRUE(state.exit->signaled);
  EXPECT_EQ(state.exit->signal, SIGKILL);
  EXPECT_TRUE(testing::session_gone(state.program->pid()));
}

TEST_F(SessionStateTest, TerminalAnswersGoBackToTheProgram) {
  // The cursor position report reaches the program as its input.
  auto state =
      start("/bin/bash", {"--norc", "--noprofile", "-c",
                          "stty -echo raw; printf '\\033[6n'; "
                          "IFS= read -r -d R reply; printf 'reply=%q\\r\\n' \"${reply:1}\""});
  ASSERT_TRUE(wait_for_text(state, "reply="));
  ASSERT_TRUE(wait_quiet(state, 60s, testing::kPatience));
  EXPECT_NE(core::screen_text(session_screen(state)).find("reply=\\[1\\;1"), std::string::npos)
      << core::screen_text(session_screen(state));
}

// A program that writes without pause must not starve the loop: one step
// takes at most 17 messages, and the rest wait for the next step.
TEST_F(SessionStateTest, StepTakesAtMostSeventeenMessages) {
  auto state = start("/bin/sh", {"-c", "exec sleep 600"});
  auto [sender, receiver] = base::bounded_channel<ProgramMessage>(32);
  state.program_receiver = std::move(receiver);
  const std::string letters = "abcdefghijklmnopqrst";
  for (char letter : letters)
    ASSERT_TRUE(sender.try_send(
        program_message::Output{std::string(1, letter), SessionClock::now(), nullptr}));

  ASSERT_TRUE(session_step(state, 0ms));
  EXPECT_EQ(core::screen_text(session_screen(state)), letters.substr(0, 17) + "\n");
  ASSERT_TRUE(session_step(state, 0ms));
  EXPECT_EQ(core::screen_text(session_screen(state)), letters + "\n");
  reap_program(*state.program);
}

// Output that never falls quiet: the wait ends at its timeout, with the
// program still running.
TEST_F(SessionStateTest, WaitQuietEndsAtTheTimeoutWhenOutputNeverStops) {
  // Far faster than the terminal takes it in, so output is always waiting.
  auto state = start("yes", {"busy"});
  ASSERT_TRUE(wait_for_text(state, "busy"));
  const auto started = SessionClock::now();
  ASSERT_TRUE(wait_quiet(state, 1s, 3s));
  EXPECT_GE(SessionClock::now() - started, 3s);
  EXPECT_FALSE(state.exit);
  end_program(state);
  EXPECT_TRUE(wait_exit(state));
}

}  // namespace
}  // namespace marlinth::session
