#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "pty_support.hpp"
#include "session/start_program.hpp"

namespace marlinth::session {
namespace {

using namespace std::chrono_literals;
using testing::collect_until;
using testing::Collected;
using testing::contains;
using testing::kPatience;
using testing::session_gone;
using testing::TempDir;

ProgramCommand shell_command(std::string script) {
  ProgramCommand command;
  command.program = "/bin/sh";
  command.args = {"-c", std::move(script)};
  return command;
}

// A started program as the session holds it.
struct Running {
  std::optional<ProgramHandle> program;
  InputSender input;
  ProgramReceiver output;
  ProgramSender wake;
  Collected seen;

  ProgramHandle& handle() { return *program; }

  void type(std::string_view bytes) { ASSERT_EQ(input.type(std::string(bytes)), InputQueued::Yes); }

  bool wait_for(std::string_view text) {
    collect_until(output, seen, [text](const Collected& c) { return contains(c, text); });
    return contains(seen, text);
  }

  // Reads to the end of output, then does what the session step does: start
  // the exit watcher, wait for its wake-up, reap.
  ProgramExit finish() {
    collect_until(output, seen, [](const Collected&) { return false; });
    EXPECT_TRUE(seen.ended) << "output did not end";
    return reap_after_wake();
  }

  ProgramExit reap_after_wake() {
    EXPECT_TRUE(watch_program_exit(program, wake));
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
      auto exit = try_wait_program(handle());
      EXPECT_TRUE(exit.has_value());
      if (!exit || *exit) return exit && *exit ? **exit : ProgramExit{};
      auto message = output.receive_until(deadline);
      if (!message && message.error() == base::ChannelError::TimedOut) {
        ADD_FAILURE() << "no wake-up";
        return {};
      }
    }
  }
};

Running start(ProgramCommand command, base::TermSize size = {24, 80, 0, 0}) {
  StartOptions options = start_options(size);
  options.command = std::move(command);
  auto started = start_program(std::move(options));
  if (!started) throw std::runtime_error(started.error().chain());
  return Running{std::move(started->program),
                 std::move(started->input_sender),
                 std::move(started->program_receiver),
                 std::move(started->wake_sender),
                 {}};
}

ProgramExit exited(uint8_t code) {
  return {true, code, false, 0};
}
ProgramExit signaled(int signal) {
  return {false, 0, true, static_cast<uint8_t>(signal)};
}

TEST(Pty, FloodIsReadCompletelyInOrderInBoundedPieces) {
  constexpr size_t kTotal = 50 * 1024 * 1024;
  constexpr size_t kOnePtyRead = 4096;  // the line discipline's buffer
  constexpr std::string_view kPattern = "0123456789abcde\n";
  // -opost: the pty passes bytes unchanged, so every byte can be checked.
  auto run =
      start(shell_command("stty -opost; yes 0123456789abcde | head -c " + std::to_string(kTotal)));
  size_t received = 0;
  size_t misplaced = 0;
  size_t oversized = 0;
  size_t joined = 0;  // pieces holding more than one pty read gives
  auto last_read = std::chrono::steady_clock::time_point::min();
  bool backwards = false;
  auto deadline = std::chrono::steady_clock::now() + 4 * kPatience;
  bool ended = false;
  while (!ended) {
    auto message = run.output.receive_until(deadline);
    ASSERT_TRUE(message) << "stalled after " << received << " bytes";
    if (auto* piece = std::get_if<program_message::Output>(&*message)) {
      if (piece->bytes.size() > kReadBufferBytes) ++oversized;
      if (piece->bytes.size() > kOnePtyRead) ++joined;
      if (piece->read_at < last_read) backwards = true;
      last_read = piece->read_at;
      for (char c : piece->bytes) {
        if (c != kPattern[received % kPattern.size()]) ++misplaced;
        ++received;
      }
    } else {
      ASSERT_TRUE(std::holds_alternative<program_message::End>(*message));
      ended = true;
    }
  }
  EXPECT_EQ(received, kTotal);
  EXPECT_EQ(misplaced, 0u);
  EXPECT_EQ(oversized, 0u);
  // The reader joins a flood's reads, so the session is woken far less often
  // than once per read.
  EXPECT_GT(joined, 0u);
  EXPECT_FALSE(backwards);
  EXPECT_EQ(run.reap_after_wake(), exited(0));
  EXPECT_TRUE(session_gone(run.handle().pid()));
}

TEST(Pty, ProgramOwnsItsTerminal) {
  auto run = start(shell_command("stty -a | tr ' ' '\\n' | grep -x iutf8; "
                                 "exec 3</dev/tty && echo ctty-ok; "
                                 "echo \"term=$TERM colorterm=$COLORTERM program=$TERM_PROGRAM\"; "
                                 "stty size"),
                   {33, 101, 9, 18});
  ASSERT_TRUE(run.wait_for("33 101"));
  EXPECT_TRUE(contains(run.seen, "iutf8\r\n")) << run.seen.text;
  EXPECT_TRUE(contains(run.seen, "ctty-ok")) << run.seen.text;
  EXPECT_TRUE(contains(run.seen, "term=xterm-256color colorterm=truecolor program=marlinth"))
      << run.seen.text;
  EXPECT_EQ(run.finish(), exited(0));
}

TEST(Pty, ResizeReachesTheProgram) {
  auto run = start(shell_command("echo ready; read line; stty size"));
  ASSERT_TRUE(run.wait_for("ready"));
  ASSERT_TRUE(set_pty_size(run.handle(), {40, 120, 0, 0}));
  run.type("\r");
  EXPECT_TRUE(run.wait_for("40 120")) << run.seen.text;
  EXPECT_EQ(run.finish(), exited(0));
}

TEST(Pty, SecretInputIsSeenThroughTheEchoState) {
  auto run =
      start(shell_command("read -s secret 2>/dev/null || { stty -echo; read secret; stty echo; }; "
                          "echo \"[$secret]\"; read again"));
  // The echo state has no notification to wait on: it is looked at again.
  ASSERT_TRUE(test_support::wait_for("the program to turn echo off",
                                     [&] { return reads_secret(run.handle()); }));
  EXPECT_FALSE(echoes_controls_raw(run.handle()));
  run.type("hunter2\r");
  ASSERT_TRUE(run.wait_for("[hunter2]"));
  // Typed while echo was off: the only copy is the program's own line.
  EXPECT_EQ(run.seen.text.find("hunter2"), run.seen.text.find("[hunter2]") + 1) << run.seen.text;
  EXPECT_TRUE(test_support::wait_for("the program to turn echo back on",
                                     [&] { return !reads_secret(run.handle()); }));
  run.type("\r");
  EXPECT_EQ(run.finish(), exited(0));
}

TEST(Pty, ProgramEndsLeaveNothingBehind) {
  struct Case {
    std::string_view label;
    std::string script;
    ProgramExit exit;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"exits at once", "exit 0", exited(0)},
           {"exit status", "exit 7", exited(7)},
           {"killed by a signal", "kill -TERM $$", signaled(SIGTERM)},
           {"child outlives the shell briefly", "(sleep 0.3; echo late) & echo early", exited(0)},
       }) {
    auto run = start(shell_command(c.script));
    pid_t pid = run.handle().pid();
    auto exit = run.finish();
    EXPECT_FALSE(run.seen.failed) << c.label;  // EIO at the end is End, not a failure
    EXPECT_EQ(exit, c.exit) << c.label;
    EXPECT_TRUE(session_gone(pid)) << c.label;
  }
}

TEST(Pty, HangUpWakesAStoppedProgram) {
  auto run = start(shell_command("trap 'exit 3' HUP; echo stopping; kill -STOP $$; sleep 100"));
  ASSERT_TRUE(run.wait_for("stopping"));
  ASSERT_TRUE(test_support::wait_for(
      "the shell to stop", [&] { return testing::process_state(run.handle().pid()) == 'T'; }));
  ASSERT_TRUE(hang_up(run.handle()));
  EXPECT_EQ(run.finish(), exited(3));
  EXPECT_TRUE(session_gone(run.handle().pid()));
}

// ^C and ^\ stop a program even when its host was started with their
// signals ignored, as a script's background job and nohup start it.
TEST(Pty, StopKeysReachAProgramWhoseHostIgnoresTheirSignals) {
  struct Case {
    std::string_view key;
    int signal;
  };
  for (const Case c : {Case{"\x03", SIGINT}, Case{"\x1c", SIGQUIT}}) {
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(c.signal, &ignore, &before), 0);
    auto run = start(shell_command("ulimit -c 0; echo waiting; exec sleep 60"));
    ::sigaction(c.signal, &before, nullptr);
    ASSERT_TRUE(run.wait_for("waiting"));
    run.type(c.key);
    EXPECT_EQ(run.finish(), signaled(c.signal)) << "signal " << c.signal;
  }
}

TEST(Pty, ProgramIgnoringTheHangUpIsKilledAfterTheGrace) {
  auto run = start(shell_command("trap '' HUP; echo ignoring; while :; do sleep 1; done"));
  ASSERT_TRUE(run.wait_for("ignoring"));
  ASSERT_TRUE(hang_up(run.handle()));
  auto kill_at = std::chrono::steady_clock::now() + kHangUpGrace;
  ASSERT_TRUE(
      spawn_exit_watcher(run.handle().pid(), [wake = run.wake]() mutable { wake_loop(wake); }));
  // Nothing ends the program before the grace is over.
  for (;;) {
    auto message = run.output.receive_until(kill_at);
    if (!message) break;
    ASSERT_FALSE(std::holds_alternative<program_message::Wake>(*message)) << "ended on SIGHUP";
  }
  EXPECT_EQ(*try_wait_program(run.handle()), std::nullopt);
  ASSERT_TRUE(kill_program(run.handle()));
  EXPECT_EQ(*wait_program(run.handle()), signaled(SIGKILL));
  EXPECT_TRUE(kill_program(run.handle()));  // after reaping: nothing to signal
  EXPECT_TRUE(session_gone(run.handle().pid()));
}

// The session's end of a program: hang up, and kill what still runs once the
// grace is over. bash at its prompt usually ends on the hang-up, but can miss
// one that lands while it sets up its line editor; the kill covers that.
TEST(Pty, InteractiveShellEndsOnHangUpOrKillAfterTheGrace) {
  TempDir home;
  auto command = shell_command("");
  command.program = "bash";
  command.args = {"--norc", "--noprofile", "-i"};
  set_env(command, "HOME", home.path().string());
  set_env(command, "PS1", "prompt-\\#> ");  // numbered, so each prompt can be told apart
  auto run = start(std::move(command));
  ASSERT_TRUE(run.wait_for("prompt-1> "));
  run.type("echo ran-$((40+2))\r");
  ASSERT_TRUE(run.wait_for("prompt-2> "));
  EXPECT_TRUE(contains(run.seen, "ran-42"));

  ASSERT_TRUE(hang_up(run.handle()));
  auto kill_at = std::chrono::steady_clock::now() + kHangUpGrace;
  ASSERT_TRUE(watch_program_exit(run.program, run.wake));
  std::optional<ProgramExit> exit;
  while (!exit) {
    auto message = run.output.receive_until(kill_at);
    if (!message && message.error() == base::ChannelError::TimedOut) {
      ASSERT_TRUE(kill_program(run.handle()));
      exit = *wait_program(run.handle());
      break;
    }
    if (message && std::holds_alternative<program_message::Wake>(*message))
      exit = *try_wait_program(run.handle());
  }
  EXPECT_TRUE(*exit == signaled(SIGHUP) || *exit == signaled(SIGKILL) || exit->exited)
      << "exited " << exit->exited << " signal " << int(exit->signal);
  EXPECT_TRUE(session_gone(run.handle().pid()));
}

TEST(Pty, ReapKillsARunningProgramOnce) {
  ProgramCommand command;
  command.program = "sleep";
  command.args = {"1000"};
  auto run = start(std::move(command));
  pid_t pid = run.handle().pid();

  auto foreground = foreground_process(run.handle());
  ASSERT_TRUE(foreground);
  EXPECT_EQ(foreground->group, pid);
  // exec may not have happened yet; once it has, the name is the program's.
  EXPECT_TRUE(test_support::wait_for("the program to exec sleep", [&] {
    const auto now = foreground_process(run.handle());
    return now && now->name == "sleep";
  }));
  EXPECT_EQ(process_command_line(pid), (std::vector<std::string>{"sleep", "1000"}));

  reap_program(run.handle());
  EXPECT_EQ(run.handle().exit(), signaled(SIGKILL));
  reap_program(run.handle());
  EXPECT_EQ(run.handle().exit(), signaled(SIGKILL));
  EXPECT_TRUE(session_gone(pid));
}

TEST(Pty, StartFailuresNameTheProgramAndLeaveNothingOpen) {
  TempDir dir;
  auto bin = dir.path() / "bin";
  std::filesystem::create_directories(bin);
  std::ofstream(bin / "mytool") << "#!/bin/sh\necho tool-ran\n";
  std::filesystem::permissions(bin / "mytool", std::filesystem::perms::owner_all);
  std::ofstream(bin / "plain") << "not a program\n";

  // Descriptors and what they point at; earlier tests' I/O threads may still
  // be closing theirs, so only new ones count.
  auto open_fds = [] {
    std::map<std::string, std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ignored;
      out[entry.path().filename().string()] =
          std::filesystem::read_symlink(entry.path(), ignored).string();
    }
    return out;
  };
  auto fds_before = open_fds();

  struct Case {
    std::string program;
    std::optional<std::string> cwd;
    std::string error;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"/nonexistent/prog", std::nullopt,
            "failed to start /nonexistent/prog: No such file or directory (os error 2)"},
           {"no-such-tool", std::nullopt,
            "failed to start no-such-tool: No such file or directory (os error 2)"},
           {"plain", std::nullopt, "failed to start plain: Permission denied (os error 13)"},
           {"/bin/sh", (dir.path() / "missing").string(),
            "failed to start /bin/sh: No such file or directory (os error 2)"},
       }) {
    ProgramCommand command;
    command.program = c.program;
    command.cwd = c.cwd;
    set_env(command, "PATH", bin.string());
    auto started = spawn_in_pty(command, {24, 80, 0, 0});
    ASSERT_FALSE(started) << c.program;
    EXPECT_EQ(started.error().chain(), c.error);
  }
  for (const auto& [fd, target] : open_fds()) {
    // The directory listing's own descriptor differs between the two listings.
    if (target.starts_with("/proc/")) continue;
    EXPECT_EQ(fds_before[fd], target) << "descriptor " << fd << " left open";
  }

  // A name is looked up on the PATH the program gets, not the host's.
  ProgramCommand tool;
  tool.program = "mytool";
  set_env(tool, "PATH", bin.string() + ":/usr/bin:/bin");
  auto run = start(std::move(tool));
  EXPECT_TRUE(run.wait_for("tool-ran"));
  EXPECT_EQ(run.finish(), exited(0));
}

}  // namespace
}  // namespace marlinth::session
