#include "session/client_state.hpp"

namespace marlinth::session {

void send_event(ClientState& client, ipc::session::SessionEvent event) {
  if (ipc::session::event_allowed(event, client.protocol))
    (void)offer(client.link.sender, std::move(event));
}

bool settle_event(ClientState& client, ipc::session::SessionEvent event) {
  if (!ipc::session::event_allowed(event, client.protocol)) return true;
  return offer(client.link.sender, std::move(event)) != Offered::Full;
}

void mark_all_changed(ClientTable& clients) {
  for (auto& [id, client] : clients) client.changed = true;
}

}  // namespace marlinth::session
