/*
 * Keeps trigger hits in two bounded queues, one for clients that connect later and one for the
 * next publish, and turns hits into wire records. Erased ranges are applied before a feed's new
 * hits are added, so a new hit on a line erased in that same feed stays.
 */
#include "session/highlights.hpp"

#include <algorithm>
#include <iterator>

namespace marlinth::session {

namespace {

ipc::session::TriggerHit wire_hit(const vt::TriggerHit& hit) {
  // The tint is cast by number, so both enums must give each tint the same value.
  return {hit.line, hit.first, hit.last, static_cast<ipc::session::TriggerTint>(hit.tint),
          hit.text};
}

}  // namespace

void take_trigger_output(SessionHighlights& highlights, const vt::FeedOutput& out) {
  for (const auto& cleared : out.cleared_lines) {
    const auto inside = [&](const vt::TriggerHit& hit) {
      return hit.line >= cleared.start && hit.line < cleared.end;
    };
    std::erase_if(highlights.kept, inside);
    std::erase_if(highlights.added, inside);
    highlights.removed.push_back({cleared.start, cleared.end});
  }
  highlights.kept.insert(highlights.kept.end(), out.trigger_hits.begin(), out.trigger_hits.end());
  highlights.added.insert(highlights.added.end(), out.trigger_hits.begin(), out.trigger_hits.end());
  while (highlights.kept.size() > kKeptHighlights) highlights.kept.pop_front();
  while (highlights.added.size() > kKeptHighlights) highlights.added.pop_front();
}

void drop_highlights_above(SessionHighlights& highlights, uint64_t oldest_line) {
  // Hits come in line order, so the ones above are at the front.
  for (auto* hits : {&highlights.kept, &highlights.added})
    while (!hits->empty() && hits->front().line < oldest_line) hits->pop_front();
}

std::vector<ipc::session::TriggerHit> wire_highlights(const std::deque<vt::TriggerHit>& hits) {
  std::vector<ipc::session::TriggerHit> wire;
  wire.reserve(hits.size());
  std::ranges::transform(hits, std::back_inserter(wire), wire_hit);
  return wire;
}

}  // namespace marlinth::session
