#include "logging/crash_signal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <string>

#include "logging/crash_state.hpp"

namespace marlinth::logging {
namespace {

struct HandledSignal {
  int number;
  std::string_view text;
};

// The order is also the order of the saved actions.
constexpr std::array<HandledSignal, 6> kHandledSignals{{
    {SIGSEGV, "SIGSEGV, memory it may not touch"},
    {SIGBUS, "SIGBUS, a bad memory access"},
    {SIGILL, "SIGILL, an illegal instruction"},
    {SIGFPE, "SIGFPE, an arithmetic error"},
    {SIGABRT, "SIGABRT, aborted"},
    {SIGTRAP, "SIGTRAP, a trap"},
}};

using SavedActions = std::array<struct sigaction, kHandledSignals.size()>;

// Written once before the handlers go in, never freed.
std::atomic<const char*> folder_slot{nullptr};
std::atomic<const SavedActions*> saved_slot{nullptr};
std::atomic<bool> report_started{false};

int signal_index(int signal) {
  for (size_t i = 0; i < kHandledSignals.size(); ++i)
    if (kHandledSignals[i].number == signal) return static_cast<int>(i);
  return -1;
}

// kill(1) or another process, as opposed to a fault, abort() or raise() here.
bool sent_from_outside(const siginfo_t* info) {
  return info != nullptr && info->si_code <= 0 && info->si_pid != ::getpid();
}

// The folder and its missing parents, each made 0700 by mkdir alone: made
// when a first report needs it, so a program that never crashes spends no
// calls on it at start. What cannot be made shows when the report's open fails.
void make_report_folder(std::string_view folder) {
  std::array<char, PathBuffer::kCapacity> path{};
  if (folder.size() >= path.size()) return;
  for (size_t i = 0; i < folder.size(); ++i) {
    if (folder[i] == '/' && i > 0) {
      path[i] = '\0';
      ::mkdir(path.data(), 0700);
    }
    path[i] = folder[i];
  }
  path[folder.size()] = '\0';
  ::mkdir(path.data(), 0700);
}

void write_signal_report(std::string_view folder, const ReportHeader& header, int index,
                         int64_t now) {
  make_report_folder(folder);
  PathBuffer path;
  path.append(folder);
  path.append("/");
  crash_file_name(path, header.crash_name, now, ::getpid());
  // A cut path could name some other file: no report then.
  if (!path.append_nul()) return;

  TextBuffer text;
  signal_report_text(text, header.text, kHandledSignals[index].text, now, kCoreDumpNote);
  int fd = ::open(path.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;  // also when a panic report of this very name exists
  [[maybe_unused]] ssize_t written = ::write(fd, text.data(), text.size());
  ::close(fd);
}

}  // namespace

std::optional<std::string_view> signal_text(int signal) {
  int index = signal_index(signal);
  if (index < 0) return std::nullopt;
  return kHandledSignals[index].text;
}

void crash_file_name(PathBuffer& out, std::string_view crash_name, int64_t seconds, int64_t pid) {
  out.append(crash_name);
  out.append("-");
  out.append_decimal(static_cast<uint64_t>(seconds < 0 ? 0 : seconds));
  out.append("-");
  out.append_decimal(static_cast<uint64_t>(pid < 0 ? 0 : pid));
  out.append(".txt");
}

void signal_report_text(TextBuffer& out, std::string_view header, std::string_view signal_text,
                        int64_t seconds, std::string_view note) {
  out.append(header);
  out.append("Time: ");
  append_utc_time(out, seconds);
  out.append(" UTC\nCrash: ");
  out.append(signal_text);
  out.append("\n\nBacktrace:\n   (none here: the system stopped the program; ");
  out.append(note);
  out.append(")\n");
}

bool may_report_after_panic(int64_t now, int64_t last_panic) {
  if (last_panic == 0) return true;
  return now >= last_panic && now - last_panic >= kPanicQuietSeconds;
}

void install_signal_handlers(const std::filesystem::path& folder) {
  const std::string& text = folder.native();
  if (text.find('\0') != std::string::npos) return;
  // Never freed: the handler reads it until the very end.
  char* copy = new char[text.size() + 1];
  text.copy(copy, text.size());
  copy[text.size()] = '\0';
  const char* expected = nullptr;
  if (!folder_slot.compare_exchange_strong(expected, copy)) {
    delete[] copy;
    return;
  }

  auto* saved = new SavedActions{};
  const SavedActions* no_actions = nullptr;
  if (!saved_slot.compare_exchange_strong(no_actions, saved)) {
    delete saved;
    return;
  }

  // Each call puts the handler in and hands back the action it replaced, so
  // a signal's saved action is in place before the handler can run for it:
  // one call a signal, at every program's start.
  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (size_t i = 0; i < kHandledSignals.size(); ++i)
    ::sigaction(kHandledSignals[i].number, &action, &(*saved)[i]);
}

void on_fatal_signal(int signal, siginfo_t* info, void*) {
  const int saved_errno = errno;
  const int index = signal_index(signal);
  int64_t now = ::time(nullptr);
  if (now < 0) now = 0;

  const char* folder = folder_slot.load(std::memory_order_acquire);
  const ReportHeader* header = report_header();
  if (index >= 0 && folder != nullptr && header != nullptr &&
      may_report_after_panic(now, last_panic_time().load()) && !report_started.exchange(true)) {
    write_signal_report(folder, *header, index, now);
  }

  const SavedActions* saved = saved_slot.load(std::memory_order_acquire);
  if (index >= 0 && saved != nullptr) {
    if (sent_from_outside(info)) {
      // Returning would let the program run on as if nothing was asked: end it
      // the way the sender meant. The signal is blocked until we return, so
      // the raised one is delivered, to the default action, right after.
      struct sigaction fallback {};
      fallback.sa_handler = SIG_DFL;
      ::sigemptyset(&fallback.sa_mask);
      ::sigaction(signal, &fallback, nullptr);
      ::raise(signal);
    } else {
      // A faulting instruction runs again and meets the previous action;
      // abort() raises SIGABRT once more by itself.
      ::sigaction(signal, &(*saved)[index], nullptr);
    }
  }
  errno = saved_errno;
}

}  // namespace marlinth::logging
