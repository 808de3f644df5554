/*
 * Turns each changed client's current view into at most one update per call and offers it to that
 * client's queue. A client first gives up its changed and requested flags in `take_turn`; then its
 * view is chosen, its images go ahead, and the diff against its last screen is taken and offered.
 * If the images wait or the queue is full, the flags are put back so that a later turn tries
 * again. Views are cached for the length of one call, and clients to be dropped are erased only
 * after the loop.
 */
#include "session/update_queue.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <vector>

#include "logging/log_setup.hpp"
#include "session/fold_view.hpp"
#include "session/latency_events.hpp"
#include "session/log_targets.hpp"
#include "session/send_images.hpp"
#include "session/serve_replay.hpp"
#include "session/update_pacing.hpp"

namespace marlinth::session {

namespace {

// The first updates are logged to show how clients start; later ones would
// flood the log.
constexpr uint64_t kLoggedUpdates = 60;
// The limit is the counter's largest value, so stopping there also keeps the increment in
// `take_turn` from wrapping to 0.
constexpr uint8_t kMaxUnacknowledged = std::numeric_limits<uint8_t>::max();

// Counts updates to all clients together. Relaxed order is enough because the number only decides
// whether a line is logged.
std::atomic<uint64_t> updates_logged{0};

enum class Counting { Counted, Uncounted };

// The views of one call, each taken once, with the updates built from them.
struct ViewCache {
  LiveUpdates& live;
  std::map<uint64_t, core::SharedUpdates> replay;    // by absolute frame number
  std::map<uint32_t, core::SharedUpdates> scrolled;  // by scroll offset
  // By scroll anchor: the view, which may move the anchor, and its updates.
  std::map<std::optional<uint64_t>, std::pair<FoldedView, core::SharedUpdates>> folded;
};

// The cache key is the anchor passed in, not the one the view may have moved it to, so the next
// client with the same old anchor finds the entry. Map entries stay in place when others are
// added, so the returned reference holds for the rest of the call.
std::pair<FoldedView, core::SharedUpdates>& folded_view(const ServeState& serve,
                                                        const FoldState& folds,
                                                        std::optional<uint64_t> anchor,
                                                        ViewCache& cache) {
  auto found = cache.folded.find(anchor);
  if (found != cache.folded.end()) return found->second;
  const BufferBounds bounds = buffer_bounds(serve.session);
  FoldedView view = visible_lines(folds.ranges, anchor.has_value(), anchor.value_or(0),
                                  serve.session.terminal.size().rows, bounds.oldest, bounds.last);
  core::SharedUpdates updates(
      core::share_screen(session_folded_screen(serve.session, view, folds.ranges)));
  return cache.folded.emplace(anchor, std::pair{std::move(view), std::move(updates)}).first->second;
}

// None when the client is held back by its update flow or its pacing this
// turn.
std::optional<Counting> take_turn(ClientState& client, bool final_turn, bool paced) {
  // Every early return comes before any flag is cleared, so a client held back here stays marked
  // changed and keeps its request for a later turn.
  if (!final_turn && paced) return std::nullopt;
  Counting counting = Counting::Uncounted;
  if (!final_turn && !client.update_requested) {
    // Without a request, a client that acknowledges updates gets nothing. Another one is counted
    // up to the limit: at 254 it still gets an update and reaches 255, and from then on it waits
    // for a request.
    if (client.acknowledges_updates || client.unacknowledged_updates == kMaxUnacknowledged)
      return std::nullopt;
    ++client.unacknowledged_updates;
    counting = Counting::Counted;
  }
  client.update_requested = false;
  client.update_held = false;
  client.changed = false;
  return counting;
}

// Puts back what `take_turn` took from a client whose update is held for a
// later turn.
void hold_turn(ClientState& client, Counting counting) {
  // Only called outside the final turn, where an uncounted turn can only have come from a request.
  // Giving back either the count or the request therefore restores what was taken.
  client.changed = true;
  if (counting == Counting::Counted)
    --client.unacknowledged_updates;
  else
    client.update_requested = true;
}

// The scroll offset of a client's view, clearing an anchor that reached the
// live screen.
uint32_t scroll_offset(ClientState& client, const SessionState& session) {
  if (!client.scroll_anchor) return 0;
  const auto& engine = session.terminal.engine();
  const uint64_t top = engine.top_line().value;
  // An anchor at or below the top line gives 0 instead of wrapping around. With the top at 500 and
  // the anchor at 480 the offset is 20, or 15 if only 15 lines of history are left.
  const uint64_t above = top > *client.scroll_anchor ? top - *client.scroll_anchor : 0;
  const uint64_t offset =
      std::min<uint64_t>({above, engine.history(), std::numeric_limits<uint32_t>::max()});
  if (offset == 0) client.scroll_anchor.reset();
  return static_cast<uint32_t>(offset);
}

core::SharedUpdates& choose_view(ClientState& client, ServeState& serve, const FoldState& folds,
                                 ViewCache& cache) {
  // Cleared first, so that rows from an earlier folded view don't linger when another kind of view
  // is chosen below.
  client.folded_rows.reset();
  if (client.replay_position) {
    if (auto index = kept_frame(serve.replay, client.replay_position)) {
      auto found = cache.replay.find(*client.replay_position);
      if (found == cache.replay.end()) {
        // A frame that can't be rebuilt is not cached. The client then falls through to the
        // folded, scrolled or live view, as it does when its position is no longer kept.
        if (auto frame = core::replay_screen(serve.replay, *index))
          found = cache.replay
                      .emplace(*client.replay_position,
                               core::SharedUpdates(core::share_screen(std::move(*frame))))
                      .first;
      }
      if (found != cache.replay.end()) return found->second;
    }
  }
  if (!folds.ranges.empty() &&
      ipc::session::event_allowed(ipc::session::event::Folds{}, client.protocol)) {
    auto& [view, updates] = folded_view(serve, folds, client.scroll_anchor, cache);
    // The view may have moved the anchor or dropped it, so the client takes over the result and
    // its next turn starts from there.
    client.scroll_anchor = view.top;
    client.folded_rows = view.lines;
    return updates;
  }
  const uint32_t offset = scroll_offset(client, serve.session);
  if (offset == 0) return cache.live.updates();
  auto found = cache.scrolled.find(offset);
  if (found == cache.scrolled.end())
    found =
        cache.scrolled
            .emplace(offset,
                     core::SharedUpdates(core::share_screen(session_screen(serve.session, offset))))
            .first;
  return found->second;
}

enum class Fate { Queued, Kept, Dropped };

Fate queue_one(ClientState& client, ipc::session::event::Update update, Counting counting,
               FinalDeadline final_deadline) {
  // A final update that found room is reported as kept, not queued, so it doesn't count towards
  // the result of `queue_updates`.
  if (final_deadline)
    return offer_until(client.link.sender, std::move(update), *final_deadline) ? Fate::Kept
                                                                               : Fate::Dropped;
  // Read now because `update` is moved into the offer before the latency event needs its number.
  const uint64_t number = update.update.number;
  switch (offer(client.link.sender, std::move(update))) {
    case Offered::Queued:
      record_latency_event(latency_event::kUpdateQueued, number);
      client.last_update_at = LoopClock::now();
      return Fate::Queued;
    case Offered::Full:
      // Retried later as a complete update, so nothing skipped is missed.
      core::forget_last_screen(client.last_screen);
      // `take_turn` cleared the flag, and without it the client would be passed over until
      // something else changed.
      client.changed = true;
      // A request has to be given back, or the client would go on waiting for an update it already
      // asked for. A counted update keeps its place in the count.
      if (counting == Counting::Uncounted) {
        client.update_requested = true;
        client.update_held = true;
      }
      return Fate::Kept;
    case Offered::Gone:
      return Fate::Dropped;
  }
  return Fate::Dropped;
}

}  // namespace

// Asks the same questions as `take_turn` in the same order but changes nothing. The two have to
// agree, or the loop would be told of work that `queue_updates` then declines, or miss work it
// would do.
bool updates_due(const ServeState& serve, FinalDeadline final_deadline) {
  const auto now = LoopClock::now();
  return std::ranges::any_of(serve.clients, [&](const auto& entry) {
    const ClientState& client = entry.second;
    if (!client.changed) return false;
    if (final_deadline) return true;
    if (update_paced(serve, client, now)) return false;
    if (client.update_requested) return true;
    return !client.acknowledges_updates && client.unacknowledged_updates < kMaxUnacknowledged;
  });
}

// `queue_one` sets the flag when a requested update meets a full queue, and `take_turn` clears it
// at the next attempt.
bool updates_held(const ClientTable& clients) {
  return std::ranges::any_of(clients, [](const auto& entry) { return entry.second.update_held; });
}

bool queue_updates(ServeState& serve, const FoldState& folds, LiveUpdates& live,
                   FinalDeadline final_deadline) {
  ViewCache cache{live, {}, {}, {}};
  bool queued = false;
  // Erasing a client inside the loop would invalidate the iterator the loop stands on, so the ids
  // are collected first.
  std::vector<ClientId> dropped;
  const auto now = LoopClock::now();
  for (auto& [id, client] : serve.clients) {
    if (!client.changed) continue;
    auto counting = take_turn(client, final_deadline.has_value(), update_paced(serve, client, now));
    if (!counting) continue;
    core::SharedUpdates& view = choose_view(client, serve, folds, cache);
    // Images go ahead of the update that shows them. No diff has been taken against `last_screen`
    // yet, so a client whose images wait can simply be put back. The final turn skips this step.
    if (!final_deadline) {
      const ImagesQueued images =
          send_images(serve.session.terminal, client, view.screen()->screen, LoopClock::now());
      if (images == ImagesQueued::Waiting) {
        hold_turn(client, *counting);
        continue;
      }
      if (images == ImagesQueued::Refused) {
        logging::logger(kServerLog)->warn("client {} isn't taking its images; dropping it", id);
        dropped.push_back(id);
        continue;
      }
    }
    core::ScreenUpdate update = view.update(client.last_screen);
    if (updates_logged.fetch_add(1, std::memory_order_relaxed) < kLoggedUpdates)
      logging::logger(kServerLog)
          ->debug("update {} to client {}: {} rows", update.number, id, update.rows.size());
    const Fate fate = queue_one(client, ipc::session::event::Update{std::move(update)}, *counting,
                                final_deadline);
    if (fate == Fate::Dropped) dropped.push_back(id);
    queued = queued || fate == Fate::Queued;
  }
  for (ClientId id : dropped) serve.clients.erase(id);
  return queued;
}

}  // namespace marlinth::session
