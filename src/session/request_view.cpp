// Requests about the asking client's own view: update flow, size, scrolling
// through the scrollback and moving through the Instant Replay recording.

#include <algorithm>
#include <limits>

#include "base/term_size.hpp"
#include "session/client_events.hpp"
#include "session/request_handlers.hpp"
#include "session/serve_replay.hpp"
#include "session/update_size.hpp"

namespace marlinth::session {

namespace {

namespace scroll_target = ipc::session::scroll_target;
namespace replay_target = ipc::session::replay_target;

// Where the view's top may go, in absolute lines: from the oldest line kept
// down to the live screen's last row.
struct ScrollBounds {
  uint64_t top = 0;
  uint64_t oldest = 0;
  uint64_t bottom = 0;
  uint64_t largest = 0;  // the most lines the view can lie above the live screen
};

ScrollBounds scroll_bounds(const SessionState& session) {
  const auto& engine = session.terminal.engine();
  ScrollBounds bounds;
  bounds.top = engine.top_line().value;
  bounds.largest = std::min<uint64_t>(engine.history(), std::numeric_limits<uint32_t>::max());
  bounds.oldest = bounds.top - std::min<uint64_t>(bounds.top, engine.history());
  bounds.bottom = bounds.top + std::max<uint64_t>(session.terminal.size().rows, 1) - 1;
  return bounds;
}

int64_t current_offset(const ClientState& client, const ScrollBounds& bounds) {
  if (!client.scroll_anchor || *client.scroll_anchor >= bounds.top) return 0;
  return static_cast<int64_t>(std::min(bounds.largest, bounds.top - *client.scroll_anchor));
}

struct NewOffset {
  const ScrollBounds& bounds;
  int64_t current;
  int64_t rows;

  int64_t clamp(int64_t offset) const {
    return std::clamp<int64_t>(offset, 0, static_cast<int64_t>(bounds.largest));
  }
  int64_t operator()(const scroll_target::Lines& lines) const {
    return clamp(current + lines.lines);
  }
  int64_t operator()(const scroll_target::Pages& pages) const {
    return clamp(current + rows * pages.pages);
  }
  int64_t operator()(const scroll_target::Offset& offset) const { return clamp(offset.lines); }
  int64_t operator()(const scroll_target::Top&) const { return clamp(bounds.largest); }
  int64_t operator()(const scroll_target::Bottom&) const { return 0; }
  int64_t operator()(const scroll_target::LineAt&) const { return current; }
};

// The frame a seek starts from: the client's, when still kept, else the newest.
size_t current_frame(const core::ReplayRing& ring, const ClientState& client) {
  return kept_frame(ring, client.replay_position).value_or(ring.frames.size() - 1);
}

std::optional<size_t> seek(const core::ReplayRing& ring, const ClientState& client,
                           const ipc::session::ReplayTarget& target) {
  if (ring.frames.empty()) return std::nullopt;
  const size_t last = ring.frames.size() - 1;
  if (std::holds_alternative<replay_target::Latest>(target)) return last;
  if (const auto* time = std::get_if<replay_target::Time>(&target))
    return core::replay_find(ring, time->time_ms);
  if (const auto* step = std::get_if<replay_target::Step>(&target)) {
    const int64_t moved = static_cast<int64_t>(current_frame(ring, client)) + step->frames;
    return static_cast<size_t>(std::clamp<int64_t>(moved, 0, static_cast<int64_t>(last)));
  }
  if (const auto* frame = std::get_if<replay_target::Frame>(&target))
    return std::min<size_t>(frame->index, last);
  return std::nullopt;  // Live
}

}  // namespace

void handle(RequestContext& context, const request::RequestUpdate&) {
  if (!context.client) return;
  context.client->update_requested = true;
  context.client->acknowledges_updates = true;
}

void handle(RequestContext& context, const request::Redraw&) {
  if (!context.client) return;
  core::forget_last_screen(context.client->last_screen);
  context.client->changed = true;
}

void handle(RequestContext& context, const request::Resize& resize) {
  if (!context.client) return;
  ServeState& serve = context.serve;
  // The client learns of a cut size from its next update, which carries the
  // terminal's size.
  const base::TermSize size = base::bounded(resize.size);
  if (context.client->size != size) {
    context.client->size = size;
    context.client->activity_stamp = ++serve.activity_counter;
  }
  // Also when the terminal has that size already: a repeated size from the
  // followed client is how a client asks for its views to be reset.
  if (followed_client(serve.clients) == context.id) resize_terminal(serve, size);
  send_size_not_followed(serve.clients);
}

void handle(RequestContext& context, const request::Scroll& scroll) {
  ClientState* client = context.client;
  if (!client) return;
  const SessionState& session = context.serve.session;
  const ScrollBounds bounds = scroll_bounds(session);
  client->changed = true;
  if (const auto* line_at = std::get_if<scroll_target::LineAt>(&scroll.target)) {
    const uint64_t above = line_at->line - std::min<uint64_t>(line_at->line, line_at->row);
    client->scroll_anchor = std::clamp(above, bounds.oldest, bounds.bottom);
    return;
  }
  const int64_t offset =
      std::visit(NewOffset{bounds, current_offset(*client, bounds), session.terminal.size().rows},
                 scroll.target);
  if (offset == 0)
    client->scroll_anchor.reset();
  else
    client->scroll_anchor = bounds.top - static_cast<uint64_t>(offset);
}

void handle(RequestContext& context, const request::ReplaySeek& replay_seek) {
  if (!context.client) return;
  const core::ReplayRing& ring = context.serve.replay;
  const auto index = seek(ring, *context.client, replay_seek.target);
  context.client->replay_position =
      index ? std::optional<uint64_t>(*index + ring.dropped) : std::nullopt;
  context.client->changed = true;
  send_replay_info(context.serve.replay, *context.client);
}

void handle(RequestContext& context, const request::Activate&) {
  touch_client(context.serve, context.id);
}

}  // namespace marlinth::session
