/*
 * Starts a program through ipc::spawn_helper and talks to it over pipes. read_line and read_stderr
 * pull bytes through read_more against one fixed end time, so output that trickles in can't
 * stretch the wait. wait_exit records in reaped_ that the child is gone, and the destructor checks
 * that before it kills.
 */
#include "child_process.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "base/write_all.hpp"
#include "ipc/platform/spawn.hpp"
#include "wait_until.hpp"

namespace marlinth::test_support {
namespace {

using Clock = std::chrono::steady_clock;

// poll takes a negative timeout as no limit, so a passed deadline becomes 0, which looks once and
// returns.
int remaining_ms(Clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Reads what is there within the deadline; false at the end of the stream or
// when nothing came in time.
bool read_more(int fd, std::string& into, Clock::time_point end) {
  // poll skips a negative descriptor and would sleep out the whole timeout.
  if (fd < 0) return false;
  pollfd ready{fd, POLLIN, 0};
  if (::poll(&ready, 1, remaining_ms(end)) <= 0) return false;
  char chunk[4096];
  const ssize_t got = ::read(fd, chunk, sizeof chunk);
  if (got <= 0) return false;
  into.append(chunk, static_cast<size_t>(got));
  return true;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const Env& env, Stderr stderr_mode, Stdin stdin_mode) {
  ipc::Command command;
  command.program = program;
  command.args = args;
  command.env_set = env;
  command.stdin_mode = stdin_mode == Stdin::Pipe ? ipc::Stdio::Pipe : ipc::Stdio::Null;
  // A write to a program that has gone fails instead of ending the test.
  if (stdin_mode == Stdin::Pipe) ::signal(SIGPIPE, SIG_IGN);
  command.stdout_mode = ipc::Stdio::Pipe;
  command.stderr_mode = stderr_mode == Stderr::Pipe ? ipc::Stdio::Pipe : ipc::Stdio::Inherit;
  auto child = ipc::spawn_helper(command);
  if (!child) throw std::runtime_error("cannot start " + program + ": " + child.error().text);
  pid_ = child->pid;
  in_ = std::move(child->stdin_pipe);
  out_ = std::move(child->stdout_pipe);
  // Otherwise err_ stays empty and read_stderr returns at once.
  if (stderr_mode == Stderr::Pipe) err_ = std::move(child->stderr_pipe);
}

ChildProcess::~ChildProcess() {
  // Once reaped, the id may belong to another process, which the kill would hit.
  if (pid_ <= 0 || reaped_) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

std::optional<std::string> ChildProcess::read_line(std::chrono::milliseconds patience) {
  const auto end = Clock::now() + patience;
  for (;;) {
    // Bytes after the line feed wait in buffer_: "a\nb" gives "a" and keeps "b". A last line
    // without a line feed isn't returned.
    if (auto feed = buffer_.find('\n'); feed != std::string::npos) {
      std::string line = buffer_.substr(0, feed);
      buffer_.erase(0, feed + 1);
      return line;
    }
    if (!read_more(out_.get(), buffer_, end)) return std::nullopt;
  }
}

bool ChildProcess::write(std::string_view bytes) {
  return in_.get() >= 0 && base::write_all(in_.get(), bytes);
}

std::string ChildProcess::read_stderr(std::chrono::milliseconds patience) {
  const auto end = Clock::now() + patience;
  std::string text;
  while (read_more(err_.get(), text, end)) {
  }
  return text;
}

std::optional<int> ChildProcess::wait_exit(std::chrono::milliseconds patience) {
  std::optional<int> exit;
  wait_until(
      [&] {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
        reaped_ = true;
        // A child killed by SIGKILL, signal 9, gives 137. The system hands the status out once, so
        // a later call finds no child and gives none.
        exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      },
      patience, std::chrono::milliseconds(20));
  return exit;
}

}  // namespace marlinth::test_support
