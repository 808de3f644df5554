#pragma once
// What the serve loop owns for its whole run besides the session itself: the
// client table, the Instant Replay recording, and the few facts it tells
// clients, and the searcher it hands text searches to. One thread (the
// loop's) touches all of it; the request handlers, broadcasts and screen
// updates work on it in turn.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/replay.hpp"
#include "session/client_state.hpp"
#include "session/latency_tracker.hpp"
#include "session/memory_return.hpp"
#include "session/searcher.hpp"
#include "session/session_state.hpp"

namespace marlinth::session {

// The answer to `SessionRequest::Describe`.
struct DescribeData {
  uint32_t pid = 0;
  std::string label;  // the program text
};

struct ServeState {
  ServeState(SessionState& session_in, DescribeData describe_in, std::optional<std::string> from_in)
      : session(session_in), describe(std::move(describe_in)), from(std::move(from_in)) {}

  SessionState& session;
  Searcher searcher;
  ClientTable clients;
  core::ReplayRing replay;
  bool replay_pending = false;  // the screen changed since the last push
  std::optional<LoopClock::time_point> last_push;
  std::optional<LoopClock::time_point>
      last_flood;  // a flood of output last fed (update_pacing.hpp)
  std::optional<LoopClock::time_point> last_blocks_at;  // block changes last went out
  uint64_t activity_counter = 0;                        // the last activity stamp handed out
  std::optional<LatencyTracker> latency;                // with MARLINTH_LATENCY_LOG set
  MemoryReturn memory_return;
  DescribeData describe;
  std::optional<std::string> from;  // the computer the session was started from
};

}  // namespace marlinth::session
