#include "daemon/coordinator.hpp"

#include "ipc/platform/endpoint.hpp"

namespace marlinth::daemon {

void note_activity(Coordinator& coordinator) {
  *coordinator.last_activity.lock() = Clock::now();
}

Clock::duration idle_for(Coordinator& coordinator) {
  const bool linked = coordinator.app_link.lock()->has_value();
  auto listed = ipc::list_sessions(coordinator.instance);
  auto last = coordinator.last_activity.lock();
  const auto now = Clock::now();
  // A listing that fails counts as activity: it must never cause an exit.
  if (!linked && listed && listed->empty()) return now - *last;
  *last = now;
  return Clock::duration::zero();
}

}  // namespace marlinth::daemon
