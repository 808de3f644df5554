/*
 * Keeps the terminal and the program's pty at the size of one chosen client and tells the others
 * when theirs is passed over. `touch_client` raises the activity stamp before anything else,
 * because the notices sent at its end choose the followed client anew from those stamps. A resize
 * marks every client changed, which leaves the new screens to the update queue.
 */
#include "session/update_size.hpp"

#include <algorithm>

#include "logging/log_setup.hpp"
#include "session/log_targets.hpp"

namespace marlinth::session {

namespace {

constexpr uint16_t kSizeNotFollowedVersion = 31;

}  // namespace

std::optional<ClientId> followed_client(const ClientTable& clients) {
  std::optional<ClientId> followed;
  uint64_t best = 0;
  for (const auto& [id, client] : clients) {
    // A client without a size is skipped however active it is. Sized clients stamped 0, 7 and 3
    // give the second.
    if (!client.size) continue;
    // Among never-active clients the first to connect wins.
    if (!followed || client.activity_stamp > best) {
      followed = id;
      best = client.activity_stamp;
    }
  }
  return followed;
}

void touch_client(ServeState& serve, ClientId id) {
  auto it = serve.clients.find(id);
  if (it == serve.clients.end()) return;
  it->second.activity_stamp = ++serve.activity_counter;
  if (it->second.size && *it->second.size != serve.session.terminal.size())
    resize_terminal(serve, *it->second.size);
  // Needed even when no resize took place: two clients of equal size can swap places as the
  // followed one.
  send_size_not_followed(serve.clients);
}

void resize_terminal(ServeState& serve, const base::TermSize& size) {
  SessionState& session = serve.session;
  if (session.program) {
    resize_with_anchors(session, size);
    // The terminal has at least one row and column whatever a client sent;
    // the program is told the same, not a size it cannot draw in.
    base::TermSize drawn = size;
    // A size of 0 rows by 80 columns reaches the pty as 1 by 80.
    drawn.rows = std::max<uint16_t>(drawn.rows, 1);
    drawn.cols = std::max<uint16_t>(drawn.cols, 1);
    if (auto resized = set_pty_size(*session.program, window_size_for(drawn)); !resized)
      logging::logger(kServerLog)
          ->warn("resizing the terminal failed: {}", resized.error().chain());
  }
  serve.replay_pending = true;
  for (auto& [id, client] : serve.clients) {
    client.changed = true;
    client.scroll_anchor.reset();
  }
}

void send_size_not_followed(ClientTable& clients) {
  const auto followed = followed_client(clients);
  for (auto& [id, client] : clients) {
    if (client.protocol < kSizeNotFollowedVersion) continue;
    // A client that told no size is never counted as passed over. The comparison below then sends
    // the event only when the answer changes.
    const bool not_followed = client.size.has_value() && followed != id;
    if (not_followed == client.size_not_followed) continue;
    client.size_not_followed = not_followed;
    send_event(client, ipc::session::event::SizeNotFollowed{not_followed});
  }
}

}  // namespace marlinth::session
