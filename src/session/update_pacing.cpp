#include "session/update_pacing.hpp"

#include <algorithm>

namespace marlinth::session {

void note_output(ServeState& serve, size_t bytes, LoopClock::time_point now) {
  if (bytes >= kFloodBytes) serve.last_flood = now;
}

bool update_paced(const ServeState& serve, const ClientState& client, LoopClock::time_point now) {
  // A flood is still going on when its last batch is younger than one
  // interval: the reader hands batches over far more often than that.
  if (!serve.last_flood || now - *serve.last_flood >= kUpdateInterval) return false;
  return client.last_update_at && now - *client.last_update_at < kUpdateInterval;
}

std::optional<LoopClock::time_point> paced_update_due(const ServeState& serve,
                                                      LoopClock::time_point now) {
  std::optional<LoopClock::time_point> due;
  for (const auto& [id, client] : serve.clients) {
    if (!client.changed || !update_paced(serve, client, now)) continue;
    const auto at = *client.last_update_at + kUpdateInterval;
    due = due ? std::min(*due, at) : at;
  }
  return due;
}

}  // namespace marlinth::session
