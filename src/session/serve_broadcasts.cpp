/*
 * Hands what a turn left in the session to the connected clients, one kind of news after another.
 * broadcast_changes sets the sequence and relies on the helpers here for the folder, the clipboard
 * and the highlights. The clipboard and highlight lists are used up: they are sent, then emptied,
 * so nothing goes out twice. The folder stays in the session, and the text remembered per client
 * decides who still needs it.
 */
#include "session/serve_broadcasts.hpp"

#include <algorithm>

#include "core/marks.hpp"
#include "session/send_images.hpp"
#include "session/serve_blocks.hpp"
#include "session/serve_problems.hpp"
#include "session/serve_statuses.hpp"
#include "session/serve_tmux.hpp"
#include "shells/local_host.hpp"
#include "shells/shell_paths.hpp"

namespace marlinth::session {

namespace {

// The lowest client protocol that broadcast_clipboard counts as able to answer a read.
constexpr uint16_t kClipboardVersion = 18;

void broadcast_working_directory(ServeState& serve) {
  if (!serve.session.working_directory) return;
  const std::string& text = *serve.session.working_directory;
  std::optional<WorkingDirectoryEvent> event;
  for (auto& [id, client] : serve.clients) {
    if (client.last_working_directory == text) continue;
    // Built at most once per call, when the first client with a different text turns up; the
    // others share it.
    if (!event) event = working_directory_event(serve.session, text);
    // Tested before the text is remembered, so a client whose protocol lacks the event keeps its
    // old value.
    if (!ipc::session::event_allowed(ipc::session::event::WorkingDirectory{}, client.protocol))
      continue;
    client.last_working_directory = text;
    send_event(client, ipc::session::event::WorkingDirectory{event->path, event->host_path});
  }
}

// Only 1 selects Primary; every other number falls back to Clipboard.
ipc::session::ClipboardTarget clipboard_target(uint8_t target) {
  return target == 1 ? ipc::session::ClipboardTarget::Primary
                     : ipc::session::ClipboardTarget::Clipboard;
}

ipc::session::SessionEvent clipboard_event(const vt::ClipboardRequest& request) {
  if (const auto* store = std::get_if<vt::clipboard::Store>(&request))
    return ipc::session::event::ClipboardStore{store->text, clipboard_target(store->target)};
  // std::get throws if the request is not a Load, so a new kind of request needs its own branch
  // above.
  const auto& load = std::get<vt::clipboard::Load>(request);
  return ipc::session::event::ClipboardLoad{load.id, clipboard_target(load.target)};
}

void broadcast_clipboard(ServeState& serve) {
  SessionState& session = serve.session;
  if (session.clipboard_requests.empty()) return;
  // False for an empty client table too, so a session without clients answers its reads itself.
  const bool anyone = std::ranges::any_of(
      serve.clients, [](const auto& entry) { return entry.second.protocol >= kClipboardVersion; });
  for (const auto& request : session.clipboard_requests) {
    if (!anyone) {
      // Nobody can answer a read: the program hears at once that there is no text.
      if (const auto* load = std::get_if<vt::clipboard::Load>(&request))
        if (auto reply = session.terminal.answer_clipboard(load->id, ""))
          write_answer(session, *reply);
      continue;
    }
    const auto event = clipboard_event(request);
    for (auto& [id, client] : serve.clients) send_event(client, event);
  }
  session.clipboard_requests.clear();
}

// Erased ranges before new highlights, so a highlight found again on a line
// that was erased is not removed along with the old ones.
void broadcast_highlights(ServeState& serve) {
  SessionHighlights& highlights = serve.session.highlights;
  if (!highlights.removed.empty()) {
    // Built once and sent to each client, which is why the list can be moved out instead of
    // copied.
    const ipc::session::SessionEvent removed =
        ipc::session::event::HighlightsRemoved{std::move(highlights.removed)};
    for (auto& [id, client] : serve.clients) send_event(client, removed);
    // A moved-from list is not guaranteed to be empty, so it is cleared explicitly.
    highlights.removed.clear();
  }
  if (!highlights.added.empty()) {
    const ipc::session::SessionEvent added =
        ipc::session::event::Highlights{wire_highlights(highlights.added)};
    for (auto& [id, client] : serve.clients) send_event(client, added);
    highlights.added.clear();
  }
}

}  // namespace

// Keeps the reported text unchanged as the path. host_path is tried only when the text parses as a
// file URL whose host is this computer; a URL naming another host goes out without one.
WorkingDirectoryEvent working_directory_event(const SessionState& session,
                                              const std::string& text) {
  WorkingDirectoryEvent event{text, std::nullopt};
  auto parsed = core::parse_file_url(text);
  if (parsed && shells::is_local_host(parsed->first))
    event.host_path = shells::host_path_from_shell(session.shell_paths, parsed->second);
  return event;
}

// A new client's first events keep an order of their own (client_events.cpp).
void broadcast_changes(ServeState& serve, bool final_turn) {
  broadcast_blocks(serve, final_turn);
  // The four status kinds go out in separate calls because other broadcasts belong between them.
  broadcast_status(serve, StatusEvent::Notifications);
  broadcast_tmux(serve);
  broadcast_status(serve, StatusEvent::TopStatus);
  broadcast_status(serve, StatusEvent::Statuses);
  broadcast_problems(serve);
  broadcast_status(serve, StatusEvent::Progress);
  broadcast_working_directory(serve);
  broadcast_clipboard(serve);
  broadcast_labels(serve);
  broadcast_highlights(serve);
  broadcast_removed_images(serve);
}

}  // namespace marlinth::session
