/*
 * Decides from timestamps alone whether a client's screen update or the session's block changes
 * must wait, and until when. Large batches stamp `last_flood`; the checks and the due times
 * compare that stamp first, so once it is a full update interval old, nothing is held whatever the
 * send stamps say.
 */
#include "session/update_pacing.hpp"

#include <algorithm>

namespace marlinth::session {

void note_output(ServeState& serve, size_t bytes, LoopClock::time_point now) {
  if (bytes >= kFloodBytes) serve.last_flood = now;
}

namespace {

// A flood is still going on when its last batch is younger than one
// interval: the reader hands batches over far more often than that.
bool flooding(const ServeState& serve, LoopClock::time_point now) {
  return serve.last_flood && now - *serve.last_flood < kUpdateInterval;
}

bool within_interval(const std::optional<LoopClock::time_point>& last, LoopClock::time_point now,
                     LoopClock::duration interval) {
  // An empty stamp counts as outside the interval, so a first send is never held.
  return last && now - *last < interval;
}

}  // namespace

bool update_paced(const ServeState& serve, const ClientState& client, LoopClock::time_point now) {
  return flooding(serve, now) && within_interval(client.last_update_at, now, kUpdateInterval);
}

std::optional<LoopClock::time_point> paced_update_due(const ServeState& serve,
                                                      LoopClock::time_point now) {
  std::optional<LoopClock::time_point> due;
  for (const auto& [id, client] : serve.clients) {
    if (!client.changed || !update_paced(serve, client, now)) continue;
    // `update_paced` was true, so `last_update_at` is set. An update sent at 100 ms and looked at
    // again at 103 ms is due at 108 ms.
    const auto at = *client.last_update_at + kUpdateInterval;
    due = due ? std::min(*due, at) : at;
  }
  return due;
}

bool blocks_paced(const ServeState& serve, LoopClock::time_point now) {
  return flooding(serve, now) && within_interval(serve.last_blocks_at, now, kBlocksInterval);
}

std::optional<LoopClock::time_point> paced_blocks_due(const ServeState& serve,
                                                      LoopClock::time_point now) {
  const SessionBlocks& blocks = serve.session.blocks;
  const bool held = !blocks.changed.empty() || blocks.first_block.has_value();
  if (!held || !blocks_paced(serve, now)) return std::nullopt;
  return *serve.last_blocks_at + kBlocksInterval;
}

}  // namespace marlinth::session
