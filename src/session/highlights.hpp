#pragma once
// The trigger highlights a session keeps for its clients: what the triggers
// found in finished output lines, dropped again when the program erases
// those lines or they leave the scrollback. The serve loop publishes the new
// ones and the erased ranges each turn; a client that connects gets them all.
//
// Triggers only read the normal screen, so highlights only lie on its lines
// and are always measured against it, also while a full-screen program shows
// the alternate screen (whose own line numbers run far ahead once it scrolls).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/screen.hpp"
#include "ipc/session/event_records.hpp"
#include "vt/feed_output.hpp"

namespace marlinth::session {

// Highlights kept; the oldest are dropped beyond it. Clients draw each one,
// and a line's worth of matches from ten thousand lines is more than any
// view shows.
inline constexpr std::size_t kKeptHighlights = 10000;

struct SessionHighlights {
  std::deque<vt::TriggerHit> kept;
  std::deque<vt::TriggerHit> added;      // not yet published, at most as many as kept
  std::vector<core::LineRange> removed;  // erased ranges not yet published
};

// Takes a feed's erased lines (dropping the highlights on them, and noting
// each range for clients) and then its new hits.
void take_trigger_output(SessionHighlights& highlights, const vt::FeedOutput& out);

// Drops, without a range, the highlights above `oldest_line`, the oldest line
// the normal screen still keeps. Hits are kept in the order they came, which
// is line order.
void drop_highlights_above(SessionHighlights& highlights, uint64_t oldest_line);

// As clients receive them.
std::vector<ipc::session::TriggerHit> wire_highlights(const std::deque<vt::TriggerHit>& hits);

}  // namespace marlinth::session
