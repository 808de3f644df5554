#pragma once
// Screen updates for clients: once per turn, every client marked changed gets
// its view (a replay frame, the live terminal scrolled back or not, or, for a
// client that knows folds while some are folded, the buffer with folded
// output skipped) as a `SessionEvent::Update` computed against what it got
// last.
//
// Update flow: a client that never sent `RequestUpdate` gets an update
// whenever it changed, at most 255 counted ones; from its first
// `RequestUpdate` on it gets one per request (uncounted). A counted update
// that finds the queue full is skipped and replaced by a complete one in a
// later turn; so is an uncounted one, tried again within `kEventRetry`: a
// client that reads as fast as it can still falls behind a burst of small
// events, and one that stops reading is dropped by its sender's write
// deadline, not here. While output floods, a
// client waits out its pacing interval between updates (update_pacing.hpp).
// The final turn sends to every changed client and waits for room until its
// deadline.
//
// Clients with the same view share one snapshot per call, and those that last
// got the same screen one diff; the live view's come from the turn's `live`.

#include <optional>

#include "session/live_updates.hpp"
#include "session/serve_state.hpp"

namespace marlinth::session {

// The final turn's updates wait for room until this deadline; other turns
// never wait.
using FinalDeadline = std::optional<LoopClock::time_point>;

// May drop clients from the table. True when an update went into a queue
// without waiting (the final turn's waiting updates don't count).
bool queue_updates(ServeState& serve, const FoldState& folds, LiveUpdates& live,
                   FinalDeadline final_deadline);

// Whether `queue_updates` has anything to do: a changed client, in the final
// turn any, else one not held back by its update flow or its pacing
// (update_pacing.hpp).
bool updates_due(const ServeState& serve, FinalDeadline final_deadline);

// Whether an asked-for update found a client's queue full and waits to be
// tried again.
bool updates_held(const ClientTable& clients);

}  // namespace marlinth::session
