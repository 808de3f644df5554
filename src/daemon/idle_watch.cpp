/*
 * Polls from a thread of its own, looking at the socket file first and the idle time second, until
 * one check ends the process.
 */
#include "daemon/idle_watch.hpp"

#include <algorithm>
#include <thread>

#include "daemon/command_line.hpp"
#include "daemon/process_exit.hpp"
#include "logging/log_setup.hpp"

namespace marlinth::daemon {

void watch_endpoint(const ipc::Endpoint& endpoint, CoordinatorRef coordinator,
                    std::chrono::seconds idle_limit) {
  auto log = logging::logger("marlinthd");
  // A 2-second limit is checked every 2 seconds, a 60-second one every 5.
  const auto period = std::min<std::chrono::seconds>(idle_limit, kCheckPeriod);
  for (;;) {
    std::this_thread::sleep_for(period);
    if (!ipc::is_socket(endpoint)) {
      log->info("the endpoint {} disappeared; stopping", endpoint.path());
      end_process(0);
    }
    if (idle_for(*coordinator) >= idle_limit) {
      log->info("no sessions, app or requests for {}; stopping", idle_limit_text(idle_limit));
      end_process(0);
    }
  }
}

}  // namespace marlinth::daemon
