/*
 * Passes events to the clients' queues without blocking the loop, except in the flush at the end.
 * An event goes straight into the queue only while `waiting` is empty; otherwise it joins the back
 * of that list, which later turns empty from the front. Every path here keeps to that order, so
 * nothing overtakes an older event.
 */
#include "session/client_state.hpp"

#include <algorithm>

namespace marlinth::session {

namespace {

// Offers the event without waiting; a full queue hands it back.
std::optional<ipc::session::SessionEvent> offer_or_return(EventSender& sender,
                                                          ipc::session::SessionEvent event) {
  // None also means the sender is gone: the event is dropped then, not kept for later.
  auto sent = sender.try_send(std::move(event));
  if (sent || sent.error().reason != base::ChannelError::Full) return std::nullopt;
  return std::move(sent.error().value);
}

void offer_waiting(ClientState& client, LoopClock::time_point now) {
  auto& waiting = client.waiting;
  while (!waiting.empty()) {
    // Age is checked before the offer, so an event that waited since 10.0 s is dropped at 11.0 s
    // even if the queue now has room.
    if (now - waiting.front().since >= kEventPatience) {
      waiting.pop_front();
      continue;
    }
    auto sent = client.link.sender.try_send(std::move(waiting.front().event));
    if (sent) {
      waiting.pop_front();
    } else if (sent.error().reason == base::ChannelError::Full) {
      // The failed send took the event, so it is put back in front with its old `since`; its
      // patience does not start again.
      waiting.front().event = std::move(sent.error().value);
      return;
    } else {
      waiting.clear();  // the sender is gone: nobody will take them
      return;
    }
  }
}

}  // namespace

void send_event(ClientState& client, ipc::session::SessionEvent event) {
  if (!ipc::session::event_allowed(event, client.protocol)) return;
  std::optional<ipc::session::SessionEvent> kept = std::move(event);
  // An event goes behind the ones still waiting, so each client gets its
  // events in the order they came.
  if (client.waiting.empty()) kept = offer_or_return(client.link.sender, std::move(*kept));
  // At the limit the new event is lost and the 64 older ones stay.
  if (kept && client.waiting.size() < kWaitingEvents)
    client.waiting.push_back({std::move(*kept), LoopClock::now()});
}

bool settle_event(ClientState& client, ipc::session::SessionEvent event) {
  if (!ipc::session::event_allowed(event, client.protocol)) return true;
  if (!client.waiting.empty()) return false;
  return offer(client.link.sender, std::move(event)) != Offered::Full;
}

void offer_waiting_events(ClientTable& clients, LoopClock::time_point now) {
  for (auto& [id, client] : clients) offer_waiting(client, now);
}

bool events_waiting(const ClientTable& clients) {
  return std::ranges::any_of(clients,
                             [](const auto& entry) { return !entry.second.waiting.empty(); });
}

void flush_waiting_events(ClientState& client, LoopClock::time_point deadline) {
  // An event that runs out of patience costs only itself, and the next one is tried; only the
  // common deadline ends the loop. With a deadline of 12.0 s, an event waiting since 10.5 s is
  // given until 11.5 s, one since 11.4 s until 12.0 s.
  for (auto& waiting : client.waiting)
    if (!offer_until(client.link.sender, std::move(waiting.event),
                     std::min(deadline, waiting.since + kEventPatience)) &&
        LoopClock::now() >= deadline)
      break;
  client.waiting.clear();
}

void mark_all_changed(ClientTable& clients) {
  for (auto& [id, client] : clients) client.changed = true;
}

}  // namespace marlinth::session
