#include "session/serve_statuses.hpp"

#include <algorithm>

#include "vt/engine/modes.hpp"

namespace marlinth::session {

namespace {

namespace event = ipc::session::event;

// Clients from before the status list know only three states, and no idle.
std::optional<ipc::session::LegacyState> legacy_state(
    const std::optional<core::StatusSummary>& top) {
  if (!top || top->state == core::ProgramState::Idle) return std::nullopt;
  if (top->state == core::ProgramState::Working) return ipc::session::LegacyState::Working;
  if (top->state == core::ProgramState::Done) return ipc::session::LegacyState::Done;
  return ipc::session::LegacyState::Blocked;
}

ipc::session::SessionEvent notifications_event(const StatusState& status, uint16_t protocol) {
  std::vector<ipc::session::Notification> list(status.notifications.begin(),
                                               status.notifications.end());
  return event::Notifications{ipc::session::notifications_for_version(std::move(list), protocol),
                              status.attention};
}

ipc::session::SessionEvent top_status_event(const StatusState& status, uint16_t protocol) {
  const ipc::session::SessionEvent top = event::TopStatus{status.top_status};
  if (ipc::session::event_allowed(top, protocol)) return top;
  return event::LegacyStatus{legacy_state(status.top_status)};
}

void owe_to_all(ClientTable& clients, bool OwedEvents::*kind) {
  for (auto& [id, client] : clients) client.owed.*kind = true;
}

void take_changes(StatusState& status, ClientTable& clients) {
  const std::pair<bool StatusState::*, bool OwedEvents::*> kinds[] = {
      {&StatusState::notifications_changed, &OwedEvents::notifications},
      {&StatusState::top_status_changed, &OwedEvents::top_status},
      {&StatusState::statuses_changed, &OwedEvents::statuses},
      {&StatusState::progress_changed, &OwedEvents::progress},
  };
  for (const auto& [changed, owed] : kinds) {
    if (!(status.*changed)) continue;
    status.*changed = false;
    owe_to_all(clients, owed);
  }
}

}  // namespace

void send_initial_status_events(const SessionState& session, ClientState& client) {
  const StatusState& status = session.status;
  send_event(client, notifications_event(status, client.protocol));
  if (status.top_status) {
    // An idle status means nothing to a client that only knows three states.
    auto top = top_status_event(status, client.protocol);
    const auto* legacy = std::get_if<event::LegacyStatus>(&top);
    if (!legacy || legacy->state) send_event(client, std::move(top));
  }
  if (!status.published_statuses.empty())
    send_event(client, event::Statuses{status.published_statuses});
  if (status.progress) send_event(client, event::Progress{status.progress});
}

void broadcast_statuses(ServeState& serve) {
  StatusState& status = serve.session.status;
  take_changes(status, serve.clients);
  for (auto& [id, client] : serve.clients) {
    OwedEvents& owed = client.owed;
    if (owed.notifications)
      owed.notifications = !settle_event(client, notifications_event(status, client.protocol));
    if (owed.top_status)
      owed.top_status = !settle_event(client, top_status_event(status, client.protocol));
    if (owed.statuses)
      owed.statuses = !settle_event(client, event::Statuses{status.published_statuses});
    if (owed.progress) owed.progress = !settle_event(client, event::Progress{status.progress});
  }
}

void recompute_focus(ServeState& serve) {
  SessionState& session = serve.session;
  const bool any =
      std::ranges::any_of(serve.clients, [](const auto& entry) { return entry.second.focused; });
  const bool was = session.status.any_focused;
  set_any_focused(session.status, any);
  if (any != was && (session.terminal.engine().modes() & vt::engine::mode::kFocusReports))
    (void)write_input(session, any ? "\x1b[I" : "\x1b[O");
}

}  // namespace marlinth::session
