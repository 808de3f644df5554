/*
 * Runs byte sequences through a real xterm and returns what it answered and printed. The first
 * request for a peer starts one X server for the whole process and remembers either its address or
 * the error. Each run then starts an xterm that holds the master side of a pseudo-terminal, while
 * the test plays the program on the other side. The bytes go out with a fixed trailer of queries,
 * and the collected answers are taken apart from the end backwards. One deadline bounds the waits
 * for answers and print within a run, and xterm is stopped before the result is read.
 */
#include "vt/xterm_peer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

#include "base/unique_fd.hpp"
#include "child_process.hpp"
#include "support/text_files.hpp"
#include "wait_for.hpp"

extern char** environ;

namespace marlinth::vt::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What follows the case's bytes: the cursor report, the title report, the
// print of the whole screen (DECPEX set, else only the scroll region is
// printed), and xterm's version report, which ends the answers.
constexpr std::string_view kTrailer = "\x1b[6n\x1b[21t\x1b[?19h\x1b[i\x1b[>0q";
constexpr std::string_view kVersionReport = "\x1bP>|";
constexpr std::string_view kTitleReport = "\x1b]l";
constexpr std::string_view kStringEnd = "\x1b\\";
// The descriptor number xterm finds the pseudo-terminal on.
constexpr int kPtyFd = 3;

// The first executable match in PATH order wins. An unset PATH falls back to two standard folders,
// while a set but empty one has no entries and finds nothing.
std::optional<std::string> find_program(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

using test_support::read_file;

// Clamped at 0 because poll takes a negative timeout as "wait forever"; a deadline already past
// still gives one immediate check.
int remaining_ms(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Writes `out` to the pseudo-terminal while reading what xterm answers, so
// neither side can block the other; then reads until `done` holds.
template <class Done>
bool exchange(int fd, std::string_view out, std::string& in, Clock::time_point end, Done done) {
  while (!out.empty() || !done(in)) {
    // POLLOUT is asked for only while text is left to send. An idle terminal is nearly always
    // writable, so asking for it later would turn the wait for answers into a busy loop.
    pollfd p{fd, static_cast<short>(POLLIN | (out.empty() ? 0 : POLLOUT)), 0};
    if (::poll(&p, 1, remaining_ms(end)) <= 0) return false;
    if (p.revents & POLLIN) {
      char chunk[4096];
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) return false;
      in.append(chunk, static_cast<std::size_t>(n));
    }
    if (!out.empty() && (p.revents & POLLOUT)) {
      // A write may take only part of the text; the rest stays in `out` for the next round, as
      // does everything after EAGAIN or EINTR.
      const ssize_t n = ::write(fd, out.data(), out.size());
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
      if (n > 0) out.remove_prefix(static_cast<std::size_t>(n));
    }
    // A hang-up counts only once nothing is left to read, so last answers are still collected.
    if ((p.revents & (POLLERR | POLLHUP)) && !(p.revents & POLLIN)) return false;
  }
  return true;
}

bool has_version_report(const std::string& in) {
  const auto at = in.rfind(kVersionReport);
  return at != std::string::npos && in.find(kStringEnd, at) != std::string::npos;
}

void stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  int status = 0;
  // waitpid gives 0 only while xterm still runs. The pid once reaped, or -1 on error, both end the
  // wait.
  const auto ended = [&] { return ::waitpid(pid, &status, WNOHANG) != 0; };
  if (!test_support::wait_for("xterm to end", ended, std::chrono::seconds(10))) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
}

}  // namespace

// The virtual X server: xvfb-run runs a shell that prints where the server
// is and then waits for this process to end, so the server goes with the
// tests even when they crash.
class XtermServer {
 public:
  static XtermServer& instance() {
    static XtermServer server;
    return server;
  }
  ~XtermServer() {
    if (!xvfb_) return;
    // The pid is checked because kill with -1, the field's starting value, would signal every
    // process the user may signal. Ending the shell lets xvfb-run finish and take the server down.
    if (shell_pid_ > 0) ::kill(shell_pid_, SIGTERM);
    (void)xvfb_->wait_exit(std::chrono::seconds(10));
    // The error_code form keeps remove_all from reporting a file system error by throwing out of a
    // destructor.
    std::error_code ec;
    fs::remove_all(peer_.work_dir_, ec);
  }

  std::expected<XtermPeer*, std::string> peer() {
    if (!started_) {
      // Set before the attempt, so a failed start is remembered in error_ and not repeated, with
      // its long wait, by each test case.
      started_ = true;
      start();
    }
    if (!error_.empty()) return std::unexpected(error_);
    return &peer_;
  }

 private:
  void start() {
    const auto xvfb_run = find_program("xvfb-run");
    const auto xterm = find_program("xterm");
    // run() dereferences its own search for xterm without a check and relies on this one having
    // passed with the same PATH.
    if (!xvfb_run || !xterm) {
      error_ = "xterm or xvfb-run is not installed (scripts/install-deps installs them)";
      return;
    }
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char dir_template[] = "/tmp/marlinth-xterm-XXXXXX";
    if (!::mkdtemp(dir_template)) {
      error_ = "cannot make a folder for xterm's files";
      return;
    }
    peer_.work_dir_ = dir_template;
    const std::string log = peer_.work_dir_ + "/xvfb.log";
    // Prints three lines, read below in the same order: display, authority file and the shell's
    // own pid. With test process 4242 the loop is "while kill -0 4242", which sends no signal and
    // only asks whether the process exists.
    const std::string script =
        "printf '%s\\n%s\\n%s\\n' \"$DISPLAY\" \"$XAUTHORITY\" \"$$\"; "
        "while kill -0 " +
        std::to_string(::getpid()) + " 2>/dev/null; do sleep 1; done";
    // Several test processes may start servers at once and pick the same
    // display number; the loser starts again on another until the deadline.
    // Every case's xterm is the server's only client: without -noreset the
    // server starts itself over as one xterm goes, and the next one, connecting
    // meanwhile on a busy machine, was cut off before it could start.
    const auto end = Clock::now() + kXtermPatience;
    while (true) {
      auto child = std::make_unique<test_support::ChildProcess>(
          *xvfb_run,
          std::vector<std::string>{"-a", "-e", log, "-s",
                                   "-screen 0 1920x1200x24 -nolisten tcp -noreset", "sh", "-c",
                                   script},
          test_support::ChildProcess::Env{}, test_support::ChildProcess::Stderr::Pipe);
      const auto patience = std::chrono::milliseconds(remaining_ms(end));
      auto display = child->read_line(patience);
      // Each read depends on the one before, so `shell` is set only when all three lines came.
      auto authority = display ? child->read_line(patience) : std::nullopt;
      auto shell = authority ? child->read_line(patience) : std::nullopt;
      if (shell) {
        peer_.display_ = *display;
        peer_.authority_ = *authority;
        shell_pid_ = std::stoi(*shell);
        xvfb_ = std::move(child);
        return;
      }
      (void)child->wait_exit(std::chrono::seconds(10));
      const std::string why = read_file(log) + child->read_stderr(std::chrono::seconds(1));
      // Only a display number clash is worth another round; other causes, or a deadline gone by,
      // end with the collected text as the error.
      if (why.find("already active") == std::string::npos || Clock::now() >= end) {
        error_ = "no X server could start under xvfb-run: " + why;
        return;
      }
    }
  }

  XtermPeer peer_;
  std::unique_ptr<test_support::ChildProcess> xvfb_;
  pid_t shell_pid_ = -1;
  bool started_ = false;
  std::string error_;
};

std::expected<XtermPeer*, std::string> XtermPeer::get() {
  return XtermServer::instance().peer();
}

std::expected<XtermScreen, std::string> XtermPeer::run(std::string_view bytes, int rows, int cols) {
  static const std::optional<std::string> xterm = find_program("xterm");
  const auto end = Clock::now() + kXtermPatience;
  // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal.
  base::UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
    return std::unexpected("cannot open a pseudo-terminal");
  }
  char name[128];
  if (::ptsname_r(master.get(), name, sizeof name) != 0) {
    return std::unexpected("cannot name the pseudo-terminal");
  }
  base::UniqueFd pty(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  // Raw mode is needed on the program's side: otherwise the line discipline would echo xterm's
  // answers back to it, hold them until a line feed, and turn each line feed sent into CR LF.
  termios raw{};
  if (!pty || ::tcgetattr(pty.get(), &raw) != 0) {
    return std::unexpected(std::string("cannot open ") + name);
  }
  ::cfmakeraw(&raw);
  ::tcsetattr(pty.get(), TCSANOW, &raw);

  // A new name per run (screen-0.txt, screen-1.txt) keeps the wait for the print from being
  // satisfied by an earlier run's file.
  const fs::path print = fs::path(work_dir_) / ("screen-" + std::to_string(runs_++) + ".txt");
  const std::vector<std::string> args = {
      *xterm,
      "-u8",
      "-geometry",
      std::to_string(cols) + "x" + std::to_string(rows),
      "-title",
      std::string(kUntitled),
      "-xrm",
      "XTerm*printerCommand: cat > " + print.string(),
      "-xrm",
      "XTerm*printAttributes: 0",
      "-xrm",
      "XTerm*allowWindowOps: true",
      std::string("-S") + name + "/" + std::to_string(kPtyFd),
  };
  // Inherited values of these two are dropped below, so xterm cannot open on the user's own
  // display.
  std::vector<std::string> env = {"DISPLAY=" + display_, "XAUTHORITY=" + authority_};
  for (char** e = environ; *e; ++e) {
    const std::string_view var(*e);
    if (!var.starts_with("DISPLAY=") && !var.starts_with("XAUTHORITY=")) env.emplace_back(var);
  }
  // Built before the fork, since allocating in the child is not async-signal-safe. The pointers
  // lead into `args` and `env`, which must stay unchanged until execve.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) return std::unexpected("cannot start xterm");
  // xterm must inherit descriptor 3. dup2 gives a copy without close-on-exec, but does nothing
  // when source and target are equal, so in that case the flag is cleared by hand.
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    if (master.get() == kPtyFd) {
      ::fcntl(kPtyFd, F_SETFD, 0);
    } else {
      ::dup2(master.get(), kPtyFd);
    }
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  // With the parent's copy closed, xterm's end hangs up the pseudo-terminal and exchange() fails
  // at once instead of waiting out the deadline.
  master.reset();

  std::string in;
  // xterm first writes its window id and a line feed.
  bool ok = exchange(pty.get(), "", in, end,
                     [](const std::string& s) { return s.find('\n') != std::string::npos; });
  // If no line feed came, npos + 1 wraps to 0 and nothing is erased, so the error text below shows
  // all that was sent.
  in.erase(0, in.find('\n') + 1);
  ok = ok &&
       exchange(pty.get(), std::string(bytes) + std::string(kTrailer), in, end, has_version_report);
  std::string text;
  // The print goes through a separate `cat`, so the file can lag behind the version report. For 24
  // rows it is complete at 24 line feeds.
  const auto printed = [&] {
    text = read_file(print);
    return std::count(text.begin(), text.end(), '\n') >= rows;
  };
  ok = ok && test_support::wait_for("xterm's screen print", printed,
                                    std::chrono::milliseconds(remaining_ms(end)));
  // Runs on success and failure alike, so no xterm is left behind, and only after the wait for the
  // print, which an earlier stop could cut short.
  stop(pid);
  if (!ok) return std::unexpected("xterm did not answer in time; it sent: " + in);

  XtermScreen screen;
  screen.text = std::move(text);
  const auto version = in.rfind(kVersionReport);
  const auto title = in.rfind(kTitleReport, version);
  const auto cpr = in.rfind("\x1b[", title);
  if (title == std::string::npos || cpr == std::string::npos) {
    return std::unexpected("xterm's answers are not as expected: " + in);
  }
  screen.title = in.substr(title + kTitleReport.size(),
                           in.find(kStringEnd, title) - title - kTitleReport.size());
  screen.cursor_report = in.substr(cpr, title - cpr);
  screen.replies = in.substr(0, cpr);
  return screen;
}

}  // namespace marlinth::vt::testing
