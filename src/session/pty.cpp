/*
 * Starts a program on a new pseudo-terminal, then sizes, signals, reaps and inspects it through
 * its handle. spawn_in_pty opens and configures the terminal pair, start_child builds what the
 * child needs and forks, and exec_child turns the child into the program or sends an errno back
 * through a pipe. The first successful wait stores the exit in the handle, and later waits and
 * kill_program look there before using the process id. The remaining queries keep no state: they
 * ask the terminal driver or read /proc at each call.
 */
#include "session/pty.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "base/descriptor_limit.hpp"
#include "base/parse_number.hpp"
#include "base/utf8.hpp"

namespace marlinth::session {
namespace {

// Ptys can run out for a moment while other sessions start and end; the
// retries wait 12 ms, 24 ms, ... (936 ms in all) before giving up.
constexpr int kOpenRetries = 12;
constexpr std::chrono::milliseconds kOpenRetryStep{12};

// execvp's own fallback when the environment has no PATH.
constexpr std::string_view kDefaultPath = "/bin:/usr/bin";

base::Error open_error(base::Error cause) {
  return base::Error(PtyError::Open).because(std::move(cause));
}

base::Error step_error(std::string_view step, int errnum) {
  return open_error(base::Error(fmt::format("{}: {}", step, base::os_error(errnum).text())));
}

[[nodiscard]] base::Result<base::UniqueFd> open_primary() {
  int last_errno = 0;
  for (int attempt = 0; attempt <= kOpenRetries; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kOpenRetryStep * attempt);
    int fd = ::open("/dev/ptmx", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) return base::UniqueFd(fd);
    // The system-wide pty limit shows as ENOSPC; to the user it is a
    // temporary shortage like any other.
    last_errno = errno == ENOSPC ? EAGAIN : errno;
  }
  return std::unexpected(step_error("openpt", last_errno));
}

[[nodiscard]] base::Result<base::UniqueFd> duplicate(int fd) {
  // The copy gets a number of 3 or higher. exec_child relies on that: if a source were descriptor
  // 1, putting another source on 1 would overwrite it before use.
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return std::unexpected(open_error(base::os_error(errno)));
  return base::UniqueFd(copy);
}

winsize to_winsize(const WindowSize& size) {
  return winsize{size.rows, size.cols, size.pixel_width, size.pixel_height};
}

// Where the child tries to execute the program, in order: the program itself
// when it names a path, else each PATH folder of the child's environment.
std::vector<std::string> exec_candidates(const std::string& program,
                                         const std::vector<std::string>& env) {
  if (program.find('/') != std::string::npos) return {program};
  std::string_view path = kDefaultPath;
  for (const auto& entry : env)
    if (entry.starts_with("PATH=")) path = std::string_view(entry).substr(5);
  std::vector<std::string> out;
  for (;;) {
    size_t colon = path.find(':');
    std::string folder(path.substr(0, colon));
    // An empty folder means the current one. "ls" with PATH=/bin::/opt gives "/bin/ls", "ls" and
    // "/opt/ls"; the bare name resolves after exec_child has changed to the command's folder.
    out.push_back(folder.empty() ? program : folder + "/" + program);
    if (colon == std::string_view::npos) break;
    path.remove_prefix(colon + 1);
  }
  return out;
}

// The pointers lead into the strings' own storage, so `texts` must outlive them and stay
// unmodified until the fork. execve needs the closing null to find the end.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// Tells the parent why the child could not become the program, and ends it.
[[noreturn]] void child_failed(int report, int errnum) {
  // An int is far below the size up to which pipe writes are atomic, so the parent gets the whole
  // errno or nothing. _exit skips exit handlers and stdio buffers that the fork copied from the
  // host.
  while (::write(report, &errnum, sizeof errnum) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// Runs in the forked child: only async-signal-safe calls, no allocation.
[[noreturn]] void exec_child(int stdio[3], const char* cwd, char* const* argv, char* const* envp,
                             char* const* candidates, int report, const rlimit& descriptors) {
  auto fail = [report](int errnum) { child_failed(report, errnum); };
  // Every signal gets its default action before any is unblocked. Ignored
  // ones would outlive exec: a host started as a script's background job
  // ignores interrupts, one started under nohup the hang-up, and the shell
  // would pass that on to every program, which ^C and ^\ could then never
  // stop. (Signals the C library keeps for itself are refused; that is fine.)
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  ::sigemptyset(&standard.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &standard, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // The descriptor limit the user's programs expect, not the host's own.
  ::setrlimit(RLIMIT_NOFILE, &descriptors);
  for (int target = 0; target < 3; ++target)
    if (::dup2(stdio[target], target) < 0) fail(errno);
  if (cwd != nullptr && ::chdir(cwd) < 0) fail(errno);
  // Only a session leader without a terminal can take one as its controlling terminal, so setsid
  // has to come before TIOCSCTTY, which in turn needs the terminal already on descriptor 0.
  if (::setsid() < 0) fail(errno);
  if (::ioctl(0, TIOCSCTTY, 0) < 0) fail(errno);
  int result = ENOENT;
  bool denied = false;
  for (char* const* candidate = candidates; *candidate != nullptr; ++candidate) {
    ::execve(*candidate, argv, envp);
    result = errno;
    if (result == EACCES) denied = true;
    if (result != ENOENT && result != ENOTDIR && result != EACCES && result != ESTALE) break;
  }
  // A permission failure tells more than a later miss: "/a/x" giving EACCES and then "/b/x" giving
  // ENOENT reports EACCES. With no candidates at all the result stays ENOENT.
  child_failed(report, denied && (result == ENOENT || result == ENOTDIR) ? EACCES : result);
}

[[nodiscard]] base::Status start_child(const ProgramCommand& command, int secondary, pid_t& pid) {
  // Strings, arrays and limits are prepared before the fork. The host has other threads, and one
  // of them may hold the allocator's lock at that moment, which would never be released in the
  // child.
  std::vector<std::string> env = program_environment(command, own_environment());
  std::vector<std::string> argv{command.program};
  argv.insert(argv.end(), command.args.begin(), command.args.end());
  if (command.last_arg) argv.push_back(*command.last_arg);
  std::vector<std::string> candidates = exec_candidates(command.program, env);
  auto argv_ptrs = pointers(argv);
  auto env_ptrs = pointers(env);
  auto candidate_ptrs = pointers(candidates);
  // An empty name would otherwise turn into the PATH folders themselves, such as "/bin/". An empty
  // list makes exec_child report ENOENT.
  if (command.program.empty()) candidate_ptrs = {nullptr};

  base::UniqueFd stdio_fds[3];
  for (auto& fd : stdio_fds) {
    auto copy = duplicate(secondary);
    if (!copy) return std::unexpected(copy.error());
    fd = std::move(*copy);
  }
  int stdio[3] = {stdio_fds[0].get(), stdio_fds[1].get(), stdio_fds[2].get()};

  int report_pipe[2];
  // Close-on-exec makes success visible: execve closes the child's write end, and the parent's
  // read returns 0 with no message sent.
  if (::pipe2(report_pipe, O_CLOEXEC) < 0)
    return std::unexpected(open_error(base::os_error(errno)));
  base::UniqueFd report_read(report_pipe[0]);
  base::UniqueFd report_write(report_pipe[1]);
  const char* cwd = command.cwd ? command.cwd->c_str() : nullptr;
  const rlimit descriptors = base::descriptor_limit_for_programs();

  pid_t child = ::fork();
  if (child < 0) {
    return std::unexpected(
        base::Error(fmt::format("{} {}", describe(PtyError::Spawn), command.program))
            .because(base::os_error(errno)));
  }
  if (child == 0)
    exec_child(stdio, cwd, argv_ptrs.data(), env_ptrs.data(), candidate_ptrs.data(),
               report_write.get(), descriptors);
  // The parent's own write end must be closed before reading, or the read would wait forever after
  // a successful execve.
  report_write.reset();
  int child_errno = 0;
  ssize_t got;
  while ((got = ::read(report_read.get(), &child_errno, sizeof child_errno)) < 0 &&
         errno == EINTR) {
  }
  if (got > 0) {
    // The child never reached the program: reap it so no zombie is left.
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(
        base::Error(fmt::format("{} {}", describe(PtyError::Spawn), command.program))
            .because(base::os_error(child_errno)));
  }
  pid = child;
  return {};
}

std::optional<termios> local_attributes(const ProgramHandle& handle) {
  termios attributes{};
  // Asked on the primary side, Linux answers with the settings of the secondary, so this sees what
  // the program last set.
  if (::tcgetattr(handle.primary(), &attributes) < 0) return std::nullopt;
  return attributes;
}

// waitpid is called without WUNTRACED or WCONTINUED, so a status means the program has ended. The
// exit code and signal number fit a byte: a status of 0x0300 gives code 3, a status of 9 gives
// signal 9.
ProgramExit exit_from_status(int status) {
  ProgramExit exit;
  if (WIFEXITED(status)) {
    exit.exited = true;
    exit.code = static_cast<uint8_t>(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    exit.signaled = true;
    exit.signal = static_cast<uint8_t>(WTERMSIG(status));
  }
  return exit;
}

std::optional<std::string> read_proc_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

}  // namespace

std::string_view describe(PtyError error) {
  switch (error) {
    case PtyError::Unsupported:
      return "pseudo-terminals are not supported on this platform yet";
    case PtyError::Open:
      return "failed to open a pseudo-terminal";
    case PtyError::Spawn:
      // Followed by the program and, as the cause, why it could not start.
      return "failed to start";
  }
  return "pseudo-terminal error";
}

WindowSize window_size_for(const base::TermSize& size) {
  auto pixels = [](uint32_t cell, uint32_t count) {
    return static_cast<uint16_t>(std::min<uint32_t>(cell * count, 65535));
  };
  return {size.rows, size.cols, pixels(size.cell_width, size.cols),
          pixels(size.cell_height, size.rows)};
}

base::Result<StartedProgram> spawn_in_pty(const ProgramCommand& command, const WindowSize& size) {
  auto primary = open_primary();
  if (!primary) return std::unexpected(primary.error());
  int fd = primary->get();
  if (::fcntl(fd, F_SETFD, FD_CLOEXEC) < 0) return std::unexpected(step_error("cloexec", errno));
  int unlock = 0;
  // A new pair starts locked, and opening the secondary fails until the lock is cleared with a 0.
  if (::ioctl(fd, TIOCSPTLCK, &unlock) < 0) return std::unexpected(step_error("unlockpt", errno));
  unsigned int number = 0;
  if (::ioctl(fd, TIOCGPTN, &number) < 0) return std::unexpected(step_error("ptsname", errno));
  std::string path = fmt::format("/dev/pts/{}", number);

  base::UniqueFd secondary(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!secondary) return std::unexpected(open_error(base::os_error(errno)));
  termios attributes{};
  if (::tcgetattr(secondary.get(), &attributes) < 0)
    return std::unexpected(open_error(base::os_error(errno)));
  // With IUTF8 the kernel's line editing erases a whole multi-byte character on backspace, not one
  // byte of it.
  attributes.c_iflag |= IUTF8;
  if (::tcsetattr(secondary.get(), TCSANOW, &attributes) < 0)
    return std::unexpected(open_error(base::os_error(errno)));
  winsize window = to_winsize(size);
  if (::ioctl(secondary.get(), TIOCSWINSZ, &window) < 0)
    return std::unexpected(open_error(base::os_error(errno)));

  pid_t pid = 0;
  if (auto started = start_child(command, secondary.get(), pid); !started)
    return std::unexpected(started.error());
  // While the host kept the secondary open, reads on the primary would not report the end when the
  // program's side closes.
  secondary.reset();

  ProgramHandle handle(pid, std::move(*primary));
  auto reader = duplicate(handle.primary());
  if (!reader) return std::unexpected(reader.error());
  auto writer = duplicate(handle.primary());
  if (!writer) return std::unexpected(writer.error());
  return StartedProgram{std::move(handle), std::move(*reader), std::move(*writer)};
}

base::Status set_pty_size(const ProgramHandle& handle, const WindowSize& size) {
  winsize window = to_winsize(size);
  if (::ioctl(handle.primary(), TIOCSWINSZ, &window) < 0)
    return std::unexpected(base::os_error(errno));
  return {};
}

base::Status hang_up(const ProgramHandle& handle) {
  if (::kill(handle.pid(), SIGHUP) < 0) return std::unexpected(base::os_error(errno));
  // A stopped process acts on the hang-up only after it is continued, hence SIGCONT second.
  if (::kill(handle.pid(), SIGCONT) < 0) return std::unexpected(base::os_error(errno));
  return {};
}

base::Status kill_program(const ProgramHandle& handle) {
  // After reaping, the id may already belong to another process.
  if (handle.exit()) return {};
  if (::kill(handle.pid(), SIGKILL) < 0) return std::unexpected(base::os_error(errno));
  return {};
}

base::Result<ProgramExit> wait_program(ProgramHandle& handle) {
  if (handle.exit_) return *handle.exit_;
  int status = 0;
  while (::waitpid(handle.pid_, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(base::os_error(errno));
  }
  // Kept because waitpid collects a status once; asking again for a reaped child fails with
  // ECHILD.
  handle.exit_ = exit_from_status(status);
  return *handle.exit_;
}

base::Result<std::optional<ProgramExit>> try_wait_program(ProgramHandle& handle) {
  if (handle.exit_) return handle.exit_;
  int status = 0;
  pid_t got;
  while ((got = ::waitpid(handle.pid_, &status, WNOHANG)) < 0) {
    if (errno != EINTR) return std::unexpected(base::os_error(errno));
  }
  if (got == 0) return std::nullopt;
  handle.exit_ = exit_from_status(status);
  return handle.exit_;
}

void reap_program(ProgramHandle& handle) {
  if (handle.exit()) return;
  auto ended = try_wait_program(handle);
  // Returns when the wait failed or the exit is now recorded, so only a program just found running
  // is killed. SIGKILL cannot be caught or ignored, so the blocking wait does not depend on the
  // program's cooperation.
  if (!ended || *ended) return;
  if (kill_program(handle)) (void)wait_program(handle);
}

std::optional<ForegroundProcess> foreground_process(const ProgramHandle& handle) {
  pid_t group = 0;
  // The group id is used as a process id, that of the group's leader. If the leader has ended and
  // been reaped while others in the group run on, comm cannot be read and the answer is none.
  if (::ioctl(handle.primary(), TIOCGPGRP, &group) < 0 || group <= 0) return std::nullopt;
  auto comm = read_proc_file(fmt::format("/proc/{}/comm", group));
  if (!comm || !base::is_valid_utf8(*comm)) return std::nullopt;
  while (!comm->empty() &&
         std::string_view(" \t\n\r\v\f").find(comm->back()) != std::string_view::npos)
    comm->pop_back();
  return ForegroundProcess{std::move(*comm), group};
}

std::optional<std::vector<std::string>> process_command_line(pid_t pid) {
  auto raw = read_proc_file(fmt::format("/proc/{}/cmdline", pid));
  if (!raw) return std::nullopt;
  std::vector<std::string> out;
  std::string_view rest = *raw;
  while (!rest.empty()) {
    size_t end = rest.find('\0');
    // Arguments are separated by NUL, and empty ones are left out: "a\0\0b\0" gives "a" and "b". A
    // process without a command line, such as a kernel thread, gives an empty list rather than
    // none.
    if (std::string_view piece = rest.substr(0, end); !piece.empty())
      out.push_back(base::utf8_lossy(piece));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return out;
}

namespace {

// Whether one of the process's descriptors is `terminal`; a process that has
// gone, or whose descriptors may not be read, holds nothing.
bool process_holds(const std::filesystem::path& process, const std::filesystem::path& terminal) {
  std::error_code error;
  std::filesystem::directory_iterator fd(process / "fd", error);
  for (; !error && fd != std::filesystem::directory_iterator(); fd.increment(error)) {
    std::error_code unreadable;
    if (std::filesystem::read_symlink(fd->path(), unreadable) == terminal) return true;
  }
  return false;
}

}  // namespace

bool tmux_holds_terminal(const ProgramHandle& handle) {
  unsigned int number = 0;
  if (::ioctl(handle.primary(), TIOCGPTN, &number) < 0) return false;
  const std::filesystem::path terminal = fmt::format("/dev/pts/{}", number);
  std::error_code error;
  std::filesystem::directory_iterator process("/proc", error);
  for (; !error && process != std::filesystem::directory_iterator(); process.increment(error)) {
    if (!base::parse_u64(process->path().filename().string())) continue;
    const auto comm = read_proc_file((process->path() / "comm").string());
    // The name is checked first because it takes one small read, while process_holds walks the
    // process's descriptors.
    if (comm && comm->starts_with("tmux") && process_holds(process->path(), terminal)) return true;
  }
  return false;
}

bool echoes_controls_raw(const ProgramHandle& handle) {
  auto attributes = local_attributes(handle);
  // With ECHOCTL on, the terminal shows control characters as two signs, such as ^C; with it off
  // they are echoed as they are. Unreadable settings count as no.
  return attributes && (attributes->c_lflag & ECHO) && !(attributes->c_lflag & ECHOCTL);
}

bool reads_secret(const ProgramHandle& handle) {
  auto attributes = local_attributes(handle);
  // Line mode with echo off is what a password prompt uses. Full-screen programs and line editors
  // usually turn ICANON off as well, so they do not match.
  return attributes && (attributes->c_lflag & ICANON) && !(attributes->c_lflag & ECHO);
}

}  // namespace marlinth::session
