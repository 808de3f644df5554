#pragma once
// The session probe: asks one session endpoint which process serves it and
// under which label, as the coordinator does for every endpoint it finds.
//
// One connection per probe, closed before the outcome is given. The probe
// says hello as "marlinthd {version}"; a host below protocol 4 cannot
// describe itself and is taken as pid 0, label "session" without being asked.
// Otherwise it sends Describe and reads events until Description, dropping
// every other event (each is still decoded in full). A host that sends
// Exited, closes, sends a malformed frame, stays silent past the deadline or
// sends more than `max_events` other events gives NoAnswer; only a refused
// connection (nothing listens on the socket file any more) gives Refused.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <variant>

#include "ipc/platform/endpoint.hpp"

namespace marlinth::ipc::session {

// A host answers Describe as soon as its loop turns; a busy host on a loaded
// machine still does so well within this.
inline constexpr std::chrono::seconds kProbeDeadline{5};
// A host sends its connect-time events (screen, blocks, statuses, image
// chunks, ...) before the answer; a few dozen are usual. Past this many the
// host is taken as not answering rather than read forever.
inline constexpr size_t kMaxProbeEvents = 1024;

struct ProbeLimits {
  // For reading the events after Describe; connecting and the hello keep
  // their own deadlines (kConnectTimeout, kHelloTimeout).
  std::chrono::milliseconds deadline = kProbeDeadline;
  size_t max_events = kMaxProbeEvents;
};

namespace probe {
struct Answered {
  uint32_t pid = 0;
  std::string label;
  friend bool operator==(const Answered&, const Answered&) = default;
};
struct Refused {
  friend bool operator==(const Refused&, const Refused&) = default;
};
struct NoAnswer {
  friend bool operator==(const NoAnswer&, const NoAnswer&) = default;
};
}  // namespace probe
using ProbeOutcome = std::variant<probe::Answered, probe::Refused, probe::NoAnswer>;

ProbeOutcome probe_session(const Endpoint& endpoint, const ProbeLimits& limits = {});

}  // namespace marlinth::ipc::session
