#pragma once
// Which sessions run now. Session hosts outlive coordinators, so the listing
// comes from the session endpoints in the runtime directory: each one without
// a recent answer is probed on a thread of its own, all probes share one
// kRefreshDeadline, and the table keeps a probed answer for kAnswerTrusted.
// Sessions this coordinator started and no probe has answered for yet
// (`fresh`) are neither probed nor pruned.
//
// A probe that misses the deadline leaves its session out of that reply and
// keeps it in `probing` until the probe's own deadline ends it; the next
// refresh after that probes the session again, so a hung host is never
// forgotten. A host between binding and listening refuses connections too,
// and its endpoint must survive: a refused socket file is deleted only when
// no process holds the lock beside it (endpoint_lock.hpp), and the lock file
// with it. A host that takes no lock leaves only its refusals to go by: its
// socket file goes when nothing listens on it twice, a moment apart, with the
// same file in place.

#include <chrono>
#include <vector>

#include "daemon/coordinator.hpp"
#include "ipc/platform/endpoint.hpp"

namespace marlinth::daemon {

inline constexpr std::chrono::seconds kRefreshDeadline{2};
inline constexpr std::chrono::seconds kAnswerTrusted{60};
// The pause before a refused endpoint is tried again.
inline constexpr std::chrono::milliseconds kRefusedRecheck{100};

// What one probe found out.
enum class ProbeOutcomeKind { Described, Gone, Silent };
struct ProbeResult {
  ProbeOutcomeKind kind = ProbeOutcomeKind::Silent;
  uint32_t pid = 0;
  std::string label;
};

// One endpoint; a refused connection is Gone only by the rule above, and
// Silent while the host holds its lock.
ProbeResult probe_endpoint(const ipc::Endpoint& endpoint);

// The known sessions in id order; never fails.
std::vector<ipc::SessionInfo> refresh_sessions(Coordinator& coordinator);

// Deletes the socket and lock files of session hosts that are gone, killed
// or crashed (by the same rule), without probing the live ones: when the
// coordinator stops, so none is left for the next one to find.
void remove_gone_endpoints(const Coordinator& coordinator);

}  // namespace marlinth::daemon
