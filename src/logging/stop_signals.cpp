/*
 * Turns stop signals into plain function calls on one thread: blocked signals stay pending until
 * sigwait takes them, one per round of an endless loop.
 */
#include "logging/stop_signals.hpp"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <system_error>

#include "logging/thread.hpp"

namespace marlinth::logging {
namespace {

sigset_t stop_set() {
  sigset_t set;
  ::sigemptyset(&set);
  ::sigaddset(&set, SIGTERM);
  ::sigaddset(&set, SIGINT);
  ::sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

void block_stop_signals() {
  const sigset_t set = stop_set();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

base::Status start_stop_watch(std::move_only_function<void(int)> on_stop) {
  try {
    start_thread("stop-signals", [on_stop = std::move(on_stop)]() mutable {
      const sigset_t set = stop_set();
      for (;;) {
        int signal = 0;
        // The callback runs in ordinary thread context, not in a signal handler, so it may lock
        // and allocate; the next signal is taken only after it returns.
        if (::sigwait(&set, &signal) == 0) on_stop(signal);
      }
    }).detach();
  } catch (const std::system_error& error) {
    return std::unexpected(base::os_error(error.code().value()));
  }
  return {};
}

}  // namespace marlinth::logging
