/*
 * Installs the crash handling of a process once and does the reporting for each panic.
 * Installation prepares the report header and folder path in advance, hands them to the signal
 * handlers, and then chains a panic hook in front of the previous one. On a panic that hook writes
 * the report, prints where it went, logs the panic and passes control on. Exceptions are swallowed
 * both while installing and while reporting.
 */
#include "logging/crash_handler.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "base/thread_name.hpp"
#include "logging/build_info.hpp"
#include "logging/crash_files.hpp"
#include "logging/crash_report.hpp"
#include "logging/crash_signal.hpp"
#include "logging/crash_state.hpp"
#include "logging/log_setup.hpp"
#include "logging/thread.hpp"

namespace marlinth::logging {
namespace {

int64_t now_seconds() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  // A clock before 1970 counts as 0, the same floor append_utc_time uses, so file name and printed
  // time agree.
  return seconds < 0 ? 0 : seconds;
}

void write_stderr(std::string_view bytes) {
  // A short write continues with the remaining bytes. An error or a zero count ends the loop
  // quietly, as there is nowhere else to report it.
  while (!bytes.empty()) {
    ssize_t n = ::write(2, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

bool env_is(const char* name, std::string_view value) {
  const char* set = std::getenv(name);
  return set != nullptr && std::string_view(set) == value;
}

void run_test_hooks(std::string_view crash_name) {
  if (env_is("MARLINTH_TEST_PANIC", crash_name))
    panic(fmt::format("MARLINTH_TEST_PANIC asked {} to panic", crash_name));
  if (env_is("MARLINTH_TEST_CRASH", crash_name)) {
    ::raise(SIGABRT);
    // Reached only if the raised signal did not end the process. 134 is 128 plus 6, the number of
    // SIGABRT on Linux, as a shell would show it.
    std::exit(134);
  }
}

}  // namespace

void write_panic_report(const PanicInfo& info, const std::optional<std::filesystem::path>& folder,
                        std::string_view crash_name) {
  const int64_t now = now_seconds();
  last_panic_time().store(now);  // first: the abort that follows must not report again

  std::string thread = base::thread_name().value_or("an unnamed thread");
  PanicReport report{
      .version = build_info_line(),
      .label = std::string(program_label(crash_name)),
      .system = system_description(),
      .time = utc_time_text(now),
      .thread = thread,
      .message = std::string(info.message.value_or("(no message)")),
      .location = info.location ? fmt::format("{}:{}:{}", info.location->file, info.location->line,
                                              info.location->column)
                                : std::string("(unknown)"),
      .backtrace = capture_backtrace(),
  };
  if (!folder) return;

  auto saved = save_report(*folder, crash_name, now, ::getpid(), panic_report_text(report));
  if (saved) {
    write_stderr(fmt::format("Crash report saved: {}\n", saved->string()));
  } else {
    write_stderr(fmt::format("Saving the crash report failed: {}\n", saved.error().chain()));
  }
  std::string where = info.location ? fmt::format("{}:{}", info.location->file, info.location->line)
                                    : std::string("(unknown)");
  logger("marlinth_logging::crash")->error("{} panicked at {}", thread, where);
}

void install_crash_handler(std::string_view crash_name, std::optional<std::string_view> instance) {
  static std::atomic<bool> installed{false};
  // Testing and setting in one atomic step lets just one of several racing threads install. Later
  // calls return here and skip the test hooks as well.
  if (installed.exchange(true)) return;
  try {
    if (!base::thread_name()) base::set_thread_name("main", base::SystemName::Keep);
    ensure_signal_stack(StackLife::UntilProcessEnds);

    // Named here, made by the first report: most runs never write one.
    std::optional<std::filesystem::path> folder = crash_dir(instance);
    if (folder) {
      // The header must be set before the handlers go in, since a signal can arrive right after
      // that and the handler cannot format text itself.
      set_report_header(report_header_text(crash_name), std::string(crash_name));
      install_signal_handlers(*folder);
    }

    PanicHook previous = take_panic_hook();
    // The name is copied because the caller's view may be gone by the time of a panic. The hook is
    // set even without a folder; then no report is saved, but the previous hook still runs.
    set_panic_hook([folder, name = std::string(crash_name), previous](const PanicInfo& info) {
      try {
        write_panic_report(info, folder, name);
      } catch (...) {
        // Out of memory while panicking: the report is lost, the panic goes on.
      }
      if (previous) previous(info);
    });
    install_terminate_handler();
  } catch (...) {
    // Installing is best effort: a program without a crash handler still runs.
  }
  // Comes last so that a requested panic or signal meets the handlers just installed, and stays
  // outside the try block so that its exceptions are not swallowed there.
  run_test_hooks(crash_name);
}

}  // namespace marlinth::logging
