/*
 * Keeps the clients' knowledge of command blocks, labels and folds in step with the session. Block
 * and label changes are taken out of the session once and offered to the clients; what does not
 * settle is remembered per client, as an owed flag for blocks and a map of unsent labels, and
 * tried again by a later broadcast. Folds are compared with the state last queued for the client
 * instead.
 */
#include "session/serve_blocks.hpp"

#include <utility>
#include <variant>

#include "session/update_pacing.hpp"

namespace marlinth::session {

namespace {

namespace event = ipc::session::event;

// Everything a client that missed a change needs: which IDs are gone, and
// every block kept.
bool settle_all_blocks(const SessionBlocks& blocks, ClientState& client) {
  // The blocks are tried only after the first ID has settled; if either fails, the caller keeps
  // both owed.
  return settle_event(client, event::FirstBlock{oldest_kept_id(blocks)}) &&
         settle_event(client, event::Blocks{all_blocks(blocks)});
}

void settle_labels(ClientState& client) {
  if (client.unsent_labels.empty()) return;
  std::vector<ipc::session::BlockLabel> labels;
  labels.reserve(client.unsent_labels.size());
  for (const auto& [id, text] : client.unsent_labels) labels.push_back({id, text});
  if (settle_event(client, event::BlockLabels{std::move(labels)})) client.unsent_labels.clear();
}

}  // namespace

void send_initial_block_events(const SessionState& session, ClientState& client) {
  const SessionBlocks& blocks = session.blocks;
  if (blocks.blocks.empty() && !blocks.current) return;
  if (!settle_event(client, event::Blocks{all_blocks(blocks)})) client.owed.blocks = true;
}

void send_initial_label_events(const SessionState& session, ClientState& client) {
  const SessionBlocks& blocks = session.blocks;
  if (blocks.labels.empty()) return;
  client.unsent_labels.insert(blocks.labels.begin(), blocks.labels.end());
  settle_labels(client);
}

FoldState take_fold_change(ServeState& serve) {
  SessionBlocks& blocks = serve.session.blocks;
  // The flag is cleared as it is read, so one fold change marks the clients once.
  if (std::exchange(blocks.folds_changed, false)) mark_all_changed(serve.clients);
  const vt::VtTerminal& terminal = serve.session.terminal;
  return fold_state(blocks, oldest_normal_line(terminal), terminal.engine().alternate_screen());
}

void broadcast_blocks(ServeState& serve, bool final_turn) {
  const auto now = LoopClock::now();
  // Returns before anything is taken out of the session, so paced changes stay there for a later
  // call. The final turn does not wait for the pace.
  if (!final_turn && blocks_paced(serve, now)) return;
  SessionBlocks& blocks = serve.session.blocks;
  const auto first = std::exchange(blocks.first_block, std::nullopt);
  if (!first && blocks.changed.empty() &&
      std::ranges::none_of(serve.clients,
                           [](const auto& entry) { return entry.second.owed.blocks; }))
    return;
  serve.last_blocks_at = now;
  // Built once: each client but the last gets a copy, the last the original.
  ipc::session::SessionEvent changed = event::Blocks{take_changed_blocks(blocks)};
  // Read before the loop, which may move the event away.
  const bool any_changed = !std::get<event::Blocks>(changed).blocks.empty();
  size_t clients_left = serve.clients.size();
  for (auto& [id, client] : serve.clients) {
    // Counted before the owed check, so only the final entry can move the event: with three
    // clients the count goes 2, 1, 0.
    const bool last = --clients_left == 0;
    if (client.owed.blocks) {
      // The full set stands in for this turn's changes, so they are not sent as well.
      client.owed.blocks = !settle_all_blocks(blocks, client);
      continue;
    }
    // With no new first block this counts as settled. If the event fails, the changes are not
    // tried either and the client is owed everything.
    bool settled = !first || settle_event(client, event::FirstBlock{*first});
    if (settled && any_changed) settled = settle_event(client, last ? std::move(changed) : changed);
    client.owed.blocks = !settled;
  }
}

void broadcast_labels(ServeState& serve) {
  SessionBlocks& blocks = serve.session.blocks;
  auto changes = std::exchange(blocks.label_changes, {});
  const uint64_t oldest = oldest_kept_id(blocks);
  for (auto& [id, client] : serve.clients) {
    // A newer text replaces an unsent one for the same block, so a slow client gets just the
    // latest.
    for (const auto& [text, block] : changes) client.unsent_labels.insert_or_assign(block, text);
    // A label of a block that is gone means nothing any more.
    std::erase_if(client.unsent_labels, [&](const auto& entry) { return entry.first < oldest; });
    // Called even without new changes, which is how labels left from an earlier turn get their
    // next try.
    settle_labels(client);
  }
}

void send_fold_state(ServeState& serve, const FoldState& folds) {
  for (auto& [id, client] : serve.clients) {
    if (!ipc::session::event_allowed(event::Folds{}, client.protocol)) continue;
    // A recording frame shows nothing folded.
    FoldState shown = folds;
    // The cleared state is also what is compared and remembered, so leaving the recording sends
    // the ranges again without a fold change.
    if (client.replay_position) shown.ranges.clear();
    if (client.last_folds == shown) continue;
    // A refused offer leaves `last_folds` as it was, so the next call sees a difference and tries
    // again.
    if (offer(client.link.sender, event::Folds{shown.blocks, shown.ranges}) == Offered::Queued)
      client.last_folds = std::move(shown);
  }
}

}  // namespace marlinth::session
