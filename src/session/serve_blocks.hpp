#pragma once
// Command blocks, their labels and folds as clients hear of them: all of
// them when a client connects, then what changed each turn (paced while
// output floods). A client whose queue is full when a change comes is owed
// it: the blocks are offered again whole, label changes wait per client, and
// a fold state counts as sent only once it was queued, so no client keeps
// stale blocks, labels or folds.

#include "session/serve_state.hpp"

namespace marlinth::session {

void send_initial_block_events(const SessionState& session, ClientState& client);
void send_initial_label_events(const SessionState& session, ClientState& client);

// The turn's fold state, after marking every client changed when the folds
// changed (their views depend on it).
FoldState take_fold_change(ServeState& serve);

// While output floods, changes wait out their pacing interval
// (update_pacing.hpp), except in the final turn.
void broadcast_blocks(ServeState& serve, bool final_turn);
void broadcast_labels(ServeState& serve);
// To each client at protocol 22 or later whose last fold state differs.
void send_fold_state(ServeState& serve, const FoldState& folds);

}  // namespace marlinth::session
