/*
 * Tells clients of notifications, the top status, the status list and progress, in the form their
 * protocol version takes. A change sets a flag in StatusState; broadcast_status turns that flag
 * into an owed mark on each client, then offers the value as it stands now to those owed it. A new
 * client gets its first values from send_initial_status, without owed marks. recompute_focus joins
 * the clients' focus into one fact for the session and the program.
 */
#include "session/serve_statuses.hpp"

#include <algorithm>
#include <utility>

#include "vt/engine/modes.hpp"

namespace marlinth::session {

namespace {

namespace event = ipc::session::event;

// Clients from before the status list know only three states, and no idle.
std::optional<ipc::session::LegacyState> legacy_state(
    const std::optional<core::StatusSummary>& top) {
  // A state other than idle, working or done comes out as blocked, so a new ProgramState value
  // would reach old clients as blocked.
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

// The kind's current value, as a client at `protocol` gets it.
ipc::session::SessionEvent status_event(const StatusState& status, StatusEvent kind,
                                        uint16_t protocol) {
  // A new kind needs a case here, in status_flags and in session_holds: past their switches the
  // first two fall back to progress, and the last one keeps the kind from new clients.
  switch (kind) {
    case StatusEvent::Notifications:
      return notifications_event(status, protocol);
    case StatusEvent::TopStatus:
      return top_status_event(status, protocol);
    case StatusEvent::Statuses:
      return event::Statuses{status.published_statuses};
    case StatusEvent::Progress:
      return event::Progress{status.progress};
  }
  return event::Progress{status.progress};
}

// Where the session notes that the kind changed, and a client that it is owed.
struct StatusFlags {
  bool StatusState::*changed;
  bool OwedEvents::*owed;
};

StatusFlags status_flags(StatusEvent kind) {
  switch (kind) {
    case StatusEvent::Notifications:
      return {&StatusState::notifications_changed, &OwedEvents::notifications};
    case StatusEvent::TopStatus:
      return {&StatusState::top_status_changed, &OwedEvents::top_status};
    case StatusEvent::Statuses:
      return {&StatusState::statuses_changed, &OwedEvents::statuses};
    case StatusEvent::Progress:
      return {&StatusState::progress_changed, &OwedEvents::progress};
  }
  return {&StatusState::progress_changed, &OwedEvents::progress};
}

// Whether a new client hears of the kind at once.
bool session_holds(const StatusState& status, StatusEvent kind) {
  switch (kind) {
    case StatusEvent::Notifications:
      return true;
    case StatusEvent::TopStatus:
      return status.top_status.has_value();
    case StatusEvent::Statuses:
      return !status.published_statuses.empty();
    case StatusEvent::Progress:
      return status.progress.has_value();
  }
  return false;
}

}  // namespace

void send_initial_status(const SessionState& session, ClientState& client, StatusEvent kind) {
  const StatusState& status = session.status;
  if (!session_holds(status, kind)) return;
  // Only this path drops a legacy status without a state; broadcast_status does send it, which is
  // how an old client learns that the earlier state is over.
  auto sent = status_event(status, kind, client.protocol);
  // An idle status means nothing to a client that only knows three states.
  if (const auto* legacy = std::get_if<event::LegacyStatus>(&sent); legacy && !legacy->state)
    return;
  send_event(client, std::move(sent));
}

void broadcast_status(ServeState& serve, StatusEvent kind) {
  StatusState& status = serve.session.status;
  const StatusFlags flags = status_flags(kind);
  // One change marks every client and spends the flag, even if some queue is full. The loop below
  // also runs without a new change, to retry. If progress goes from 10 to 40 while a queue is
  // full, that client gets only 40.
  if (std::exchange(status.*flags.changed, false))
    for (auto& [id, client] : serve.clients) client.owed.*flags.owed = true;
  for (auto& [id, client] : serve.clients)
    if (client.owed.*flags.owed)
      client.owed.*flags.owed = !settle_event(client, status_event(status, kind, client.protocol));
}

void recompute_focus(ServeState& serve) {
  SessionState& session = serve.session;
  const bool any =
      std::ranges::any_of(serve.clients, [](const auto& entry) { return entry.second.focused; });
  // Read before set_any_focused stores the new value, since the comparison below needs the old
  // one.
  const bool was = session.status.any_focused;
  set_any_focused(session.status, any);
  // With two focused windows, losing one leaves any true and writes nothing; losing the second
  // writes the focus-out report, ESC [ O.
  if (any != was && (session.terminal.engine().modes() & vt::engine::mode::kFocusReports))
    (void)write_input(session, any ? "\x1b[I" : "\x1b[O");
}

}  // namespace marlinth::session
