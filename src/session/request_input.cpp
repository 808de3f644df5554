// Requests that carry input for the program: keys, text, paste, mouse, focus
// and clipboard answers. Input that reached the program touches the client
// (it becomes the most recently active, and its size may be taken) and
// brings its view back to the live screen. Typing also tells the agent guess
// that the user answered, and clears the statuses of finished work.

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "logging/log_setup.hpp"
#include "session/latency_events.hpp"
#include "session/log_targets.hpp"
#include "session/request_handlers.hpp"
#include "session/serve_statuses.hpp"
#include "session/update_size.hpp"

namespace marlinth::session {

namespace {

// Keys that only change modifiers or locks: writing their report does not
// count as typing.
constexpr std::array kModifierKeys{
    core::NamedKey::CapsLock, core::NamedKey::ScrollLock, core::NamedKey::NumLock,
    core::NamedKey::Shift,    core::NamedKey::Control,    core::NamedKey::Alt,
    core::NamedKey::Super,    core::NamedKey::Hyper,      core::NamedKey::Meta,
    core::NamedKey::AltGraph,
};

bool is_modifier_key(const core::Key& key) {
  const auto* named = std::get_if<core::key::Named>(&key);
  return named && std::ranges::find(kModifierKeys, named->key) != kModifierKeys.end();
}

void input_reached_program(RequestContext& context) {
  scroll_to_live(context.client);
  touch_client(context.serve, context.id);
}

std::string mebibytes(size_t bytes) {
  return fmt::format("{:.1f} MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
}

// Text or a paste that does not fit beside the input already waiting for a
// program that doesn't read is refused whole, and the asking client alone is
// told: its list is the pane's with the refusal added (under an ID of the
// pane's own, so it is no other notification's), which the next change of
// the pane's list replaces.
void refuse_input(RequestContext& context, std::string_view what, size_t bytes) {
  const size_t waiting = context.serve.session.input_sender.typed_waiting();
  logging::logger(kServerLog)
      ->warn("client {}: {} of {} bytes refused; {} bytes of input already wait for the program",
             context.id, what, bytes, waiting);
  if (!context.client) return;
  StatusState& status = context.serve.session.status;
  ipc::session::Notification notice{
      status.next_notification_id++,
      fmt::format("{} not sent", what == "paste" ? "Paste" : "Text"),
      fmt::format("the program isn't reading its input: {} already wait for it, and the {} of {} "
                  "doesn't fit beside that; nothing of it was sent",
                  mebibytes(waiting), what, mebibytes(bytes)),
      notification_time(),
      ipc::session::notice_source::Other{},
      false};
  std::vector<ipc::session::Notification> list(status.notifications.begin(),
                                               status.notifications.end());
  if (list.size() >= kKeptNotifications) list.erase(list.begin());
  list.push_back(std::move(notice));
  send_event(*context.client,
             ipc::session::event::Notifications{
                 ipc::session::notifications_for_version(std::move(list), context.client->protocol),
                 status.attention});
}

// Input that went nowhere (the program ended) needs no word; input that does
// not fit, for keys, mouse and focus reports, is one more lost key press of a
// program that isn't reading.
bool queued(InputQueued outcome) {
  return outcome == InputQueued::Yes;
}

}  // namespace

void handle(RequestContext& context, const request::Key& key) {
  SessionState& session = context.serve.session;
  const uint64_t handled = next_key_handled();
  record_latency_event(latency_event::kKeyHandled, handled);
  const std::string bytes = session.terminal.key(key.event);
  if (bytes.empty()) return;
  // Taken before the bytes go: the program's echo may be read before this
  // thread looks at the clock again, and output read before a key was sent
  // can't be its answer.
  const auto sent = LatencyClock::now();
  if (!queued(write_input(session, bytes))) return;
  if (key.event.state == core::KeyState::Released || is_modifier_key(key.event.key)) return;
  record_latency_event(latency_event::kKeySent, handled);
  note_typing(session.status, StatusClock::now(), true);
  if (context.serve.latency) context.serve.latency->key_sent(context.read_at, sent);
  input_reached_program(context);
}

void handle(RequestContext& context, const request::Text& text) {
  if (text.text.empty()) return;
  const InputQueued outcome = write_input(context.serve.session, text.text);
  if (outcome == InputQueued::TooLarge) return refuse_input(context, "text", text.text.size());
  if (!queued(outcome)) return;
  // Text is how scripts and other programs drive a pane: it does not say
  // the user saw the finished work.
  note_typing(context.serve.session.status, StatusClock::now(), false);
  input_reached_program(context);
}

void handle(RequestContext& context, const request::Paste& paste) {
  SessionState& session = context.serve.session;
  const std::string bytes = session.terminal.paste(paste.text);
  const InputQueued outcome = write_input(session, bytes);
  if (outcome == InputQueued::TooLarge) return refuse_input(context, "paste", bytes.size());
  if (!queued(outcome) || paste.text.empty()) return;
  note_typing(session.status, StatusClock::now(), true);
  input_reached_program(context);
}

// A row of a folded view is the live screen's row that shows the same line;
// none when that line is not on the live screen.
std::optional<uint16_t> live_row(const SessionState& session, const std::vector<uint64_t>& rows,
                                 uint16_t row) {
  if (row >= rows.size()) return std::nullopt;
  const uint64_t top = session.terminal.engine().top_line().value;
  const uint64_t line = rows[row];
  if (line < top || line - top >= session.terminal.size().rows) return std::nullopt;
  return static_cast<uint16_t>(line - top);
}

void handle(RequestContext& context, const request::Mouse& mouse) {
  SessionState& session = context.serve.session;
  core::MouseEvent event = mouse.event;
  if (context.client && context.client->folded_rows) {
    const auto row = live_row(session, *context.client->folded_rows, event.row);
    if (!row) return;
    event.row = *row;
  }
  const std::string bytes = session.terminal.mouse_report(event);
  (void)write_input(session, bytes);
  note_input(session.status, StatusClock::now());
  if (std::holds_alternative<core::mouse_action::Press>(mouse.event.action))
    touch_client(context.serve, context.id);
}

// The program hears of focus only when it reaches the first window or leaves
// the last (recompute_focus), not of each window's own.
void handle(RequestContext& context, const request::Focus& focus) {
  note_input(context.serve.session.status, StatusClock::now());
  if (context.client) context.client->focused = focus.focused;
  recompute_focus(context.serve);
  if (focus.focused) touch_client(context.serve, context.id);
}

void handle(RequestContext& context, const request::ClipboardAnswer& answer) {
  SessionState& session = context.serve.session;
  if (auto reply = session.terminal.answer_clipboard(answer.id, answer.text.value_or("")))
    write_answer(session, *reply);
}

}  // namespace marlinth::session
