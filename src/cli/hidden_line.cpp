#include "cli/hidden_line.hpp"

#include <errno.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>

namespace marlinth::cli {
namespace {

// The terminal as it was and as it is while hidden, for the signal handlers.
termios g_shown{};
termios g_hidden{};

constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void show_and_end(int signal) {
  // What was typed of the key and not yet read would otherwise be read, and
  // shown, by the shell as its next command.
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_shown);
  // The handler was reset on entry (SA_RESETHAND); the signal is delivered
  // again with its default action once this handler returns.
  ::raise(signal);
}

extern "C" void show_while_stopped(int) {
  const int saved_errno = errno;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_shown);
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  struct sigaction ours {};
  ::sigaction(SIGTSTP, &stop, &ours);
  sigset_t tstp;
  ::sigemptyset(&tstp);
  ::sigaddset(&tstp, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  ::raise(SIGTSTP);
  // Here the process has been continued.
  ::sigaction(SIGTSTP, &ours, nullptr);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &g_hidden);
  errno = saved_errno;
}

// The handlers of the signals above while the line is read, and the actions
// they replaced, put back when it goes.
class SignalGuard {
 public:
  SignalGuard() {
    for (size_t i = 0; i < kEndingSignals.size(); ++i) {
      install(kEndingSignals[i], show_and_end, SA_RESETHAND, saved_[i]);
    }
    install(SIGTSTP, show_while_stopped, 0, saved_.back());
  }
  ~SignalGuard() {
    for (size_t i = 0; i < kEndingSignals.size(); ++i) {
      ::sigaction(kEndingSignals[i], &saved_[i], nullptr);
    }
    ::sigaction(SIGTSTP, &saved_.back(), nullptr);
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

 private:
  static void install(int signal, void (*handler)(int), int flags, struct sigaction& saved) {
    ::sigaction(signal, nullptr, &saved);
    if (saved.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART | flags;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }

  std::array<struct sigaction, kEndingSignals.size() + 1> saved_{};
};

// Reads up to a newline or the end of input.
[[nodiscard]] base::Status read_line(KeyBuffer& line) {
  for (;;) {
    auto read = line.read_more(STDIN_FILENO);
    if (!read) return std::unexpected(std::move(read.error()));
    if (read->empty() || read->find('\n') != std::string_view::npos) return {};
  }
}

}  // namespace

base::Status read_hidden_line(KeyBuffer& line) {
  if (::tcgetattr(STDIN_FILENO, &g_shown) != 0) return std::unexpected(base::os_error(errno));
  g_hidden = g_shown;
  g_hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  g_hidden.c_lflag |= ECHONL;
  base::Status read;
  {
    const SignalGuard guard;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &g_hidden) != 0) {
      return std::unexpected(base::os_error(errno));
    }
    read = read_line(line);
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &g_shown) != 0) {
      return std::unexpected(base::os_error(errno));
    }
  }
  return read;
}

}  // namespace marlinth::cli
