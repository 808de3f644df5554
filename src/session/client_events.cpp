/*
 * Takes a client into the loop's table and out of it again. Joining runs in a fixed order: open
 * the queue, fill it with the first events, start the sender, then insert the record, so a client
 * whose thread cannot start never reaches the table. Leaving erases the record first and then
 * recomputes what depends on the remaining clients, which is why the focus, size and viewer steps
 * follow the erase.
 */
#include "session/client_events.hpp"

#include <algorithm>

#include "logging/log_setup.hpp"
#include "session/client_queue.hpp"
#include "session/log_targets.hpp"
#include "session/serve_blocks.hpp"
#include "session/serve_problems.hpp"
#include "session/serve_statuses.hpp"
#include "session/serve_tmux.hpp"
#include "session/update_size.hpp"

namespace marlinth::session {

namespace {

constexpr uint16_t kViewersVersion = 32;

// The events a client gets before its first update, each when the session
// has it, in an order clients rely on; it differs from the broadcasts' own
// (serve_broadcasts.hpp).
void send_initial_events(const SessionState& session, ClientState& client) {
  if (session.shell_id) send_event(client, ipc::session::event::ShellId{*session.shell_id});
  send_initial_block_events(session, client);
  send_initial_status(session, client, StatusEvent::Notifications);
  send_initial_status(session, client, StatusEvent::TopStatus);
  send_initial_status(session, client, StatusEvent::Statuses);
  send_initial_problem_events(session, client);
  send_initial_tmux_event(session, client);
  send_initial_status(session, client, StatusEvent::Progress);
  send_initial_label_events(session, client);
  if (!session.highlights.kept.empty())
    send_event(client, ipc::session::event::Highlights{wire_highlights(session.highlights.kept)});
}

// Sorted and without repeats, so equal sets of names compare equal in `send_viewers` whatever
// order the clients joined in. With clients 1 "b", 2 "a", 3 "b" and 4 "a", client 2 gets "a", "b":
// its own name stays because client 4 has it too.
ViewersPayload viewers_for(const ClientTable& clients, ClientId id,
                           const std::optional<std::string>& from) {
  ViewersPayload payload{from, {}};
  for (const auto& [other_id, other] : clients)
    if (other_id != id && other.name) payload.names.push_back(*other.name);
  std::ranges::sort(payload.names);
  const auto [first, last] = std::ranges::unique(payload.names);
  payload.names.erase(first, last);
  return payload;
}

}  // namespace

base::Status client_connected(ServeState& serve, loop_message::Connected connected) {
  OpenedQueue queue = open_client_queue();
  // The link is copied, since `queue` still has to go whole to `start_sender`.
  ClientState client(queue.link, connected.protocol);
  send_initial_events(serve.session, client);
  // Success also covers first events that could not be encoded: the record is then inserted with
  // `finished` already true.
  if (auto started = start_sender(connected.client, std::move(connected.writer), connected.socket,
                                  std::move(queue));
      !started)
    return std::unexpected(started.error());
  serve.clients.insert_or_assign(connected.client, std::move(client));
  logging::logger(kClientsLog)
      ->debug("client {} connected; {} now", connected.client, serve.clients.size());
  return {};
}

void client_disconnected(ServeState& serve, const loop_message::Disconnected& gone) {
  const ClientId id = gone.client;
  // Must come before the erase, which closes the queue; the sender still writes what is in it. The
  // result is ignored because no record remains to owe the event.
  if (auto found = serve.clients.find(id); found != serve.clients.end() && gone.reason)
    (void)settle_event(found->second, ipc::session::event::Restricted{*gone.reason});
  serve.clients.erase(id);
  recompute_focus(serve);
  // A followed client that has not told its size yet leaves the terminal as it is.
  if (auto followed = followed_client(serve.clients)) {
    const auto& size = serve.clients.at(*followed).size;
    if (size && *size != serve.session.terminal.size()) resize_terminal(serve, *size);
  }
  send_size_not_followed(serve.clients);
  send_viewers(serve);
  logging::logger(kClientsLog)->debug("client {} disconnected; {} left", id, serve.clients.size());
}

void send_viewers(ServeState& serve) {
  for (auto& [id, client] : serve.clients) {
    if (client.protocol < kViewersVersion || !client.name) continue;
    ViewersPayload payload = viewers_for(serve.clients, id, serve.from);
    // `last_viewers` starts unset, so a client's first list goes out even when it holds no names.
    if (client.last_viewers == payload) continue;
    client.last_viewers = payload;
    send_event(client, ipc::session::event::Viewers{payload.from, payload.names});
  }
}

}  // namespace marlinth::session
