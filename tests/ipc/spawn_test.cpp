/*
 * Starts real processes and looks at them through /proc, so it needs Linux. spawn_helper is
 * expected to give the child a session of its own, so that it outlives the process group of its
 * starter, and to undo an ignored SIGPIPE. The bundle form is tested for being killed and waited
 * for.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "ipc/byte_stream.hpp"
#include "ipc/platform/spawn.hpp"

namespace marlinth::ipc {
namespace {

// Reads until the pipe's last write end closes. A read error ends the text in the same way, so
// callers notice it by what is missing.
std::string read_all(int fd) {
  FdReader reader(fd);
  std::string text;
  uint8_t buffer[4096];
  for (;;) {
    auto n = reader.read_some(buffer);
    if (!n || *n == 0) return text;
    text.append(reinterpret_cast<const char*>(buffer), *n);
  }
}

TEST(Spawn, ChildIsDetachedWithDefaultSigpipe) {
  // The tests after this one in the process keep the disposition they had.
  struct sigaction before {};
  ::sigaction(SIGPIPE, nullptr, &before);
  ::signal(SIGPIPE, SIG_IGN);
  // Restores in a destructor because a failed ASSERT returns from the middle of the test. An
  // ignored signal stays ignored across fork and exec, so the child would inherit it unless
  // spawn_helper resets it.
  struct RestoreSigpipe {
    struct sigaction disposition;
    ~RestoreSigpipe() { ::sigaction(SIGPIPE, &disposition, nullptr); }
  } restore{before};
  Command command;
  command.program = "sh";
  // pid, then the stat fields after the command name, then the ignored-signal mask.
  command.args = {
      "-c", "echo $$; sed 's/.*) //' /proc/$$/stat; grep SigIgn /proc/$$/status; echo \"$MRN_X\""};
  command.env_set = {{"MRN_X", "set"}};
  command.stdout_mode = Stdio::Pipe;
  command.stdin_mode = Stdio::Null;
  auto child = spawn_helper(command);
  ASSERT_TRUE(child.has_value());
  // The output is drained before the wait, so the child can't block on a full pipe while this side
  // waits for it to end.
  std::istringstream out(read_all(child->stdout_pipe.get()));
  ASSERT_TRUE(wait_child(*child).has_value());
  long pid = 0;
  std::string state;
  long parent = 0, group = 0, session = 0, tty = 0;
  out >> pid >> state >> parent >> group >> session >> tty;
  EXPECT_EQ(pid, child->pid);
  // Group and session equal to the pid mean that the child leads both, and a tty of 0 that it has
  // no controlling terminal.
  EXPECT_EQ(group, pid);
  EXPECT_EQ(session, pid);
  EXPECT_EQ(tty, 0);
  std::string line;
  // The first getline finishes the stat line that >> left half read; the second gets the SigIgn
  // line.
  std::getline(out, line);
  std::getline(out, line);
  ASSERT_TRUE(line.starts_with("SigIgn:")) << line;
  const unsigned long ignored = std::stoul(line.substr(7), nullptr, 16);
  // Signal n is bit n - 1 of the mask, so SIGPIPE, 13, is 0x1000.
  EXPECT_EQ(ignored & (1ul << (SIGPIPE - 1)), 0u);
  std::getline(out, line);
  EXPECT_EQ(line, "set");
}

TEST(Spawn, KillingTheStartersGroupSparesTheChild) {
  // The starter: a process leading a group of its own, which starts a child
  // and reports its ID, then waits to be killed with its whole group.
  int report[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  const pid_t starter = ::fork();
  ASSERT_GE(starter, 0);
  if (starter == 0) {
    ::setpgid(0, 0);
    Command command;
    command.program = "sleep";
    command.args = {"30"};
    command.stdin_mode = Stdio::Null;
    auto child = spawn_helper(command);
    const pid_t pid = child ? child->pid : -1;
    (void)!::write(report[1], &pid, sizeof pid);
    // Staying here keeps the group alive until it is killed, and keeps the forked copy from
    // running on into the other tests.
    for (;;) ::pause();
  }
  ::close(report[1]);
  pid_t child = -1;
  ASSERT_EQ(::read(report[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
  ::close(report[0]);
  // Also guards the kill at the end: the starter reports -1 on failure, and kill(-1) would signal
  // every process it may reach.
  ASSERT_GT(child, 0);
  ASSERT_EQ(::kill(-starter, SIGKILL), 0);
  ::waitpid(starter, nullptr, 0);
  // Still running, though its starter's group is gone.
  std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
  std::string pid_text, name, state;
  stat >> pid_text >> name >> state;
  // A killed child would show as Z, or have no stat file and leave the state empty.
  EXPECT_TRUE(state == "S" || state == "R" || state == "D") << "state " << state;
  ::kill(child, SIGKILL);
}

TEST(Spawn, MissingProgramIsAnError) {
  Command command;
  command.program = "/nonexistent/marlinth-session";
  auto child = spawn_helper(command);
  ASSERT_FALSE(child.has_value());
  EXPECT_EQ(child.error().os_code, ENOENT);
}

TEST(Spawn, BundleFormIsKilledAndReaped) {
  Command command;
  command.program = "sleep";
  command.args = {"30"};
  auto child = spawn_bundle_helper(command);
  ASSERT_TRUE(child.has_value());
  EXPECT_TRUE(kill_bundle_helper(*child).has_value());
  EXPECT_TRUE(wait_bundle_helper(*child).has_value());

  // This one ends by itself, so the wait must succeed without a kill. The command is reused, hence
  // the cleared arguments.
  command.program = "true";
  command.args = {};
  command.stdin_mode = Stdio::Pipe;
  auto ended = spawn_bundle_helper(command);
  ASSERT_TRUE(ended.has_value());
  EXPECT_TRUE(wait_bundle_helper(*ended).has_value());
}

}  // namespace
}  // namespace marlinth::ipc
