#include "git/run_git.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

#include <fmt/format.h>

#include "base/trim.hpp"
#include "base/unique_fd.hpp"
#include "git/git_output.hpp"
#include "ipc/platform/group_watch.hpp"
#include "ipc/platform/spawn.hpp"

namespace marlinth::git {
namespace {

using Clock = std::chrono::steady_clock;

// git's own list of the variables that choose a repository, its objects or
// its configuration for it; a coordinator started from inside a hook or a
// git alias must not carry them into the folders it looks at.
constexpr std::array<std::string_view, 15> kRepositoryVariables = {
    "GIT_ALTERNATE_OBJECT_DIRECTORIES",
    "GIT_CONFIG",
    "GIT_CONFIG_PARAMETERS",
    "GIT_CONFIG_COUNT",
    "GIT_OBJECT_DIRECTORY",
    "GIT_DIR",
    "GIT_WORK_TREE",
    "GIT_IMPLICIT_WORK_TREE",
    "GIT_GRAFT_FILE",
    "GIT_INDEX_FILE",
    "GIT_NO_REPLACE_OBJECTS",
    "GIT_REPLACE_REF_BASE",
    "GIT_PREFIX",
    "GIT_SHALLOW_FILE",
    "GIT_COMMON_DIR",
};

ipc::Command git_command(std::string_view folder, const std::vector<std::string>& args) {
  ipc::Command command;
  command.program = "git";
  command.args.reserve(args.size() + 2);
  command.args.emplace_back("-C");
  command.args.emplace_back(folder);
  command.args.insert(command.args.end(), args.begin(), args.end());
  command.env_set.emplace_back("GIT_TERMINAL_PROMPT", "0");
  command.env_remove.assign(kRepositoryVariables.begin(), kRepositoryVariables.end());
  command.stdin_mode = ipc::Stdio::Null;
  command.stdout_mode = ipc::Stdio::Pipe;
  command.stderr_mode = ipc::Stdio::Pipe;
  return command;
}

// An argument vector cannot carry a NUL byte: exec would cut the argument
// there and git would act on a shorter value than the one checked.
bool holds_nul(std::string_view folder, const std::vector<std::string>& args) {
  return folder.find('\0') != std::string_view::npos ||
         std::ranges::any_of(args, [](const std::string& a) { return a.find('\0') != a.npos; });
}

// One of git's pipes, read without blocking into a capped buffer.
struct Pipe {
  base::UniqueFd fd;
  std::string bytes;
  size_t cap;

  bool open() const { return fd.valid(); }
  bool over_cap() const { return bytes.size() > cap; }

  // Reads what is there now; closes the pipe at its end. False on a read
  // error, whose errno is left set.
  bool drain() {
    std::array<char, 65536> buffer;
    while (open() && !over_cap()) {
      const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
      if (n > 0) {
        bytes.append(buffer.data(), static_cast<size_t>(n));
      } else if (n == 0) {
        fd.reset();
      } else if (errno == EAGAIN) {
        return true;
      } else if (errno != EINTR) {
        return false;
      }
    }
    return true;
  }
};

// A descriptor that becomes readable when the process ends, so one poll
// waits for output and for the end together. (Called directly: glibc 2.36's
// header for it cannot be used from C++.)
base::UniqueFd exit_signal_of(pid_t pid) {
  return base::UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

bool make_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Whether the peer of the asker's socket has hung up. Only a peer that
// closed its end entirely counts: one that shut its writing half may still
// read the answer.
bool hung_up(short revents) {
  return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool asker_gone(int asker) {
  if (asker == kNoAsker) return false;
  pollfd watched{asker, 0, 0};
  return ::poll(&watched, 1, 0) > 0 && hung_up(watched.revents);
}

struct Ended {
  int status = 0;
  std::string out;
  std::string err;
};

// Waits for git to end while reading both pipes. On every failure the
// process group is killed and git reaped before returning.
class Collector {
 public:
  Collector(ipc::Child child, ipc::GroupWatch watch, std::chrono::seconds limit, int asker)
      : child_(std::move(child)),
        watch_(std::move(watch)),
        limit_(limit),
        asker_(asker),
        out_{std::move(child_.stdout_pipe), {}, kMaxGitOutput},
        err_{std::move(child_.stderr_pipe), {}, kMaxGitErrorText} {}

  [[nodiscard]] std::expected<Ended, GitError> run() {
    const base::UniqueFd exit_signal = exit_signal_of(child_.pid);
    if (!exit_signal || !make_nonblocking(out_.fd.get()) || !make_nonblocking(err_.fd.get())) {
      return fail(GitError::git(base::os_error(errno).text()));
    }
    const auto deadline = Clock::now() + limit_;
    bool exited = false;
    while (!exited) {
      const auto now = Clock::now();
      if (now >= deadline) {
        return fail(GitError::git(fmt::format("git didn't finish in {} seconds", limit_.count())));
      }
      std::array<pollfd, 4> fds{};
      size_t count = 0;
      for (const Pipe* pipe : {&out_, &err_}) {
        if (pipe->open()) fds[count++] = {pipe->fd.get(), POLLIN, 0};
      }
      const size_t asker_at = count;
      // Asking for no event still reports a hang-up, and bytes the client
      // sends meanwhile do not wake us.
      if (asker_ != kNoAsker) fds[count++] = {asker_, 0, 0};
      const size_t exit_at = count;
      fds[count++] = {exit_signal.get(), POLLIN, 0};
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
      if (::poll(fds.data(), count, static_cast<int>(std::min<int64_t>(wait, INT_MAX))) < 0) {
        if (errno == EINTR) continue;
        return fail(GitError::git(base::os_error(errno).text()));
      }
      if (asker_ != kNoAsker && hung_up(fds[asker_at].revents)) {
        return fail(GitError::git(kAskerGone));
      }
      exited = (fds[exit_at].revents & POLLIN) != 0;
      if (auto problem = read_pipes()) return fail(*problem);
    }
    // What git wrote is in the pipes by now; a process it left running that
    // still holds them open is not waited for.
    if (auto problem = read_pipes()) return fail(*problem);
    watch_.dismiss();
    auto status = ipc::wait_child(child_);
    if (!status) return std::unexpected(GitError::git(status.error().text));
    return Ended{*status, std::move(out_.bytes), std::move(err_.bytes)};
  }

 private:
  [[nodiscard]] std::optional<GitError> read_pipes() {
    if (!out_.drain() || !err_.drain()) return GitError::git(base::os_error(errno).text());
    if (out_.over_cap()) {
      return GitError::git(fmt::format("git's output was over {} MiB", kMaxGitOutput >> 20));
    }
    if (err_.over_cap()) {
      return GitError::git(fmt::format("git's error text was over {} KiB", kMaxGitErrorText >> 10));
    }
    return std::nullopt;
  }

  // git leads its own process group (spawn_helper starts a new session), so
  // this reaches the hooks it runs too. git is not reaped before this, so its
  // id still names the group.
  std::unexpected<GitError> fail(GitError error) {
    ::kill(-child_.pid, SIGKILL);
    watch_.dismiss();
    (void)ipc::wait_child(child_);
    return std::unexpected(std::move(error));
  }

  ipc::Child child_;
  // Dismissed before git is reaped, while its id still names only its group.
  ipc::GroupWatch watch_;
  std::chrono::seconds limit_;
  int asker_;
  Pipe out_;
  Pipe err_;
};

}  // namespace

std::expected<std::string, GitError> run_git(std::string_view folder,
                                             const std::vector<std::string>& args,
                                             std::chrono::seconds deadline, int asker) {
  if (holds_nul(folder, args)) return std::unexpected(GitError::git("git can't take a NUL byte"));
  if (asker_gone(asker)) return std::unexpected(GitError::git(kAskerGone));
  auto started = ipc::spawn_helper(git_command(folder, args));
  if (!started) {
    const ipc::IoError& error = started.error();
    if (error.kind == ipc::IoErrorKind::Os && error.os_code == ENOENT) {
      return std::unexpected(GitError::no_git());
    }
    return std::unexpected(GitError::git(error.text));
  }
  auto watch = ipc::GroupWatch::start(started->pid);
  if (!watch) {
    ::kill(-started->pid, SIGKILL);
    (void)ipc::wait_child(*started);
    return std::unexpected(GitError::git(watch.error().text));
  }
  auto ended = Collector(std::move(*started), std::move(*watch), deadline, asker).run();
  if (!ended) return std::unexpected(std::move(ended.error()));
  if (WIFEXITED(ended->status) && WEXITSTATUS(ended->status) == 0) return std::move(ended->out);
  return std::unexpected(failure_of(folder, ended->err));
}

std::expected<std::string, GitError> git_output(std::string_view folder,
                                                const std::vector<std::string>& args,
                                                std::chrono::seconds deadline, int asker) {
  auto output = run_git(folder, args, deadline, asker);
  if (!output) return output;
  return std::string(base::trim_white_space(*output));
}

}  // namespace marlinth::git
