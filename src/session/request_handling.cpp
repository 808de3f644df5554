/*
 * Takes waiting messages off the channel one by one and routes each by its kind, a request going
 * on to the `handle` overload for its type.
 */
#include "session/request_handling.hpp"

#include "session/client_events.hpp"
#include "session/request_handlers.hpp"

namespace marlinth::session {

namespace {

void handle_request(ServeState& serve, loop_message::Request& message) {
  auto found = serve.clients.find(message.client);
  // Looked up anew for each message, since an earlier one may have changed the table; handlers
  // must accept a null client.
  RequestContext context{serve, message.client,
                         found == serve.clients.end() ? nullptr : &found->second, message.read_at};
  std::visit([&](const auto& request) { handle(context, request); }, message.request);
}

}  // namespace

base::Status handle_loop_messages(ServeState& serve, LoopReceiver& messages) {
  for (;;) {
    auto message = messages.try_receive();
    if (!message) return {};
    if (auto* connected = std::get_if<loop_message::Connected>(&*message)) {
      // Returning here leaves the messages behind this one in the channel.
      if (auto status = client_connected(serve, std::move(*connected)); !status) return status;
    } else if (auto* request = std::get_if<loop_message::Request>(&*message)) {
      handle_request(serve, *request);
    } else {
      client_disconnected(serve, std::get<loop_message::Disconnected>(*message));
    }
  }
}

// Without an anchor the view is already live, so `changed` stays as it was.
void scroll_to_live(ClientState* client) {
  if (!client || !client->scroll_anchor) return;
  client->scroll_anchor.reset();
  client->changed = true;
}

}  // namespace marlinth::session
