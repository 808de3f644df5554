#include "shells/child_output.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "base/unique_fd.hpp"

extern char** environ;

namespace marlinth::shells {
namespace {

using Clock = std::chrono::steady_clock;

// A descriptor that becomes readable when the child ends, so one poll waits
// for output and exit together; none where the kernel has no pidfd (then the
// exit is looked for between reads).
base::UniqueFd exit_watch(pid_t pid) {
#ifdef SYS_pidfd_open
  return base::UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  (void)pid;
  return {};
#endif
}

class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  bool prepare(int output_fd) {
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t none;
    sigemptyset(&none);
    return ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0) == 0 &&
           ::posix_spawn_file_actions_adddup2(&actions_, output_fd, 1) == 0 &&
           ::posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0) == 0 &&
           ::posix_spawnattr_setsigdefault(&attributes_, &defaults) == 0 &&
           ::posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
           ::posix_spawnattr_setpgroup(&attributes_, 0) == 0 &&
           ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                                        POSIX_SPAWN_SETPGROUP) == 0;
  }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

std::optional<pid_t> spawn(std::string_view program, std::span<const std::string> args,
                           int output_fd) {
  SpawnSetup setup;
  if (!setup.prepare(output_fd)) return std::nullopt;
  std::string path(program);
  std::vector<char*> argv;
  argv.push_back(path.data());
  std::vector<std::string> owned(args.begin(), args.end());
  for (auto& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const bool by_name = path.find('/') == std::string::npos;
  int rc = by_name ? ::posix_spawnp(&pid, path.c_str(), setup.actions(), setup.attributes(),
                                    argv.data(), environ)
                   : ::posix_spawn(&pid, path.c_str(), setup.actions(), setup.attributes(),
                                   argv.data(), environ);
  if (rc != 0) return std::nullopt;
  return pid;
}

// The child's status once it has ended; none while it runs.
std::optional<int> reaped(pid_t pid) {
  int status = 0;
  pid_t got = 0;
  do {
    got = ::waitpid(pid, &status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return std::nullopt;
  return got == pid ? status : -1;
}

void kill_and_reap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

class OutputCollector {
 public:
  explicit OutputCollector(size_t max_bytes) : max_bytes_(max_bytes) {}

  // False at the end of the output or on a read error.
  bool read_from(int fd) {
    char chunk[16 * 1024];
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) return errno == EINTR || errno == EAGAIN;
    if (got == 0) return false;
    size_t room = max_bytes_ - std::min(max_bytes_, text_.size());
    text_.append(chunk, std::min(room, static_cast<size_t>(got)));
    return true;
  }
  std::string take() { return std::move(text_); }

 private:
  size_t max_bytes_;
  std::string text_;
};

}  // namespace

std::optional<ChildOutput> run_for_output(std::string_view program,
                                          std::span<const std::string> args, OutputLimits limits) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  base::UniqueFd reading(ends[0]);
  base::UniqueFd writing(ends[1]);
  auto pid = spawn(program, args, writing.get());
  writing.reset();
  if (!pid) return std::nullopt;

  const auto deadline = Clock::now() + limits.deadline;
  base::UniqueFd exit_fd = exit_watch(*pid);
  OutputCollector output(limits.max_bytes);
  std::optional<int> status;
  bool open = true;
  // Once the child has ended, its output is drained without waiting: a
  // grandchild that keeps the pipe open must not hold us to the deadline.
  while (open || !status) {
    if (!status) status = reaped(*pid);
    if (status && open) {
      ::fcntl(reading.get(), F_SETFL, O_NONBLOCK);
      while (output.read_from(reading.get())) {
        pollfd ready{reading.get(), POLLIN, 0};
        if (::poll(&ready, 1, 0) <= 0) break;
      }
      open = false;
      continue;
    }
    if (status) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      kill_and_reap(*pid);
      ChildOutput out;
      out.output = output.take();
      out.timed_out = true;
      return out;
    }
    pollfd fds[2];
    nfds_t count = 0;
    if (open) fds[count++] = {reading.get(), POLLIN, 0};
    if (exit_fd) fds[count++] = {exit_fd.get(), POLLIN, 0};
    // Without a pidfd and with the pipe closed, look for the exit often.
    int timeout = count == 0 || !exit_fd ? std::min<int>(static_cast<int>(left.count()), 5)
                                         : static_cast<int>(left.count());
    if (count == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(timeout));
      continue;
    }
    int ready = ::poll(fds, count, timeout);
    if (ready < 0 && errno != EINTR) {
      kill_and_reap(*pid);
      return std::nullopt;
    }
    if (ready > 0 && open && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
      open = output.read_from(reading.get());
  }
  ChildOutput out;
  out.output = output.take();
  out.exited_zero = *status >= 0 && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  return out;
}

}  // namespace marlinth::shells
