// Requests that carry input for the program: keys, text, paste, mouse, focus
// and clipboard answers. Input that reached the program touches the client
// (it becomes the most recently active, and its size may be taken) and
// brings its view back to the live screen.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>

#include <fmt/format.h>

#include "logging/log_setup.hpp"
#include "session/request_handlers.hpp"
#include "session/update_size.hpp"
#include "vt/engine/modes.hpp"

namespace marlinth::session {

namespace {

constexpr std::string_view kLogTarget = "marlinth_session::server";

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
// program that doesn't read is refused whole, and the client is told: this
// session keeps no notifications of its own, so the one it is sent is all
// its list holds.
void refuse_input(RequestContext& context, std::string_view what, size_t bytes) {
  const size_t waiting = context.serve.session.input_sender.typed_waiting();
  logging::logger(kLogTarget)
      ->warn("client {}: {} of {} bytes refused; {} bytes of input already wait for the program",
             context.id, what, bytes, waiting);
  if (!context.client) return;
  static std::atomic<uint64_t> next_notice{1};
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  ipc::session::Notification notice{
      next_notice.fetch_add(1),
      fmt::format("{} not sent", what == "paste" ? "Paste" : "Text"),
      fmt::format("the program isn't reading its input: {} already wait for it, and the {} of {} "
                  "doesn't fit beside that; nothing of it was sent",
                  mebibytes(waiting), what, mebibytes(bytes)),
      static_cast<uint64_t>(now.count()),
      ipc::session::notice_source::Other{},
      false};
  send_event(*context.client, ipc::session::event::Notifications{{std::move(notice)}, false});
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
  const std::string bytes = session.terminal.key(key.event);
  if (bytes.empty()) return;
  if (!queued(write_input(session, bytes))) return;
  if (key.event.state == core::KeyState::Released || is_modifier_key(key.event.key)) return;
  input_reached_program(context);
}

void handle(RequestContext& context, const request::Text& text) {
  if (text.text.empty()) return;
  const InputQueued outcome = write_input(context.serve.session, text.text);
  if (outcome == InputQueued::TooLarge) return refuse_input(context, "text", text.text.size());
  if (queued(outcome)) input_reached_program(context);
}

void handle(RequestContext& context, const request::Paste& paste) {
  SessionState& session = context.serve.session;
  const std::string bytes = session.terminal.paste(paste.text);
  const InputQueued outcome = write_input(session, bytes);
  if (outcome == InputQueued::TooLarge) return refuse_input(context, "paste", bytes.size());
  if (queued(outcome) && !paste.text.empty()) input_reached_program(context);
}

void handle(RequestContext& context, const request::Mouse& mouse) {
  SessionState& session = context.serve.session;
  const std::string bytes = session.terminal.mouse_report(mouse.event);
  (void)write_input(session, bytes);
  if (std::holds_alternative<core::mouse_action::Press>(mouse.event.action))
    touch_client(context.serve, context.id);
}

void handle(RequestContext& context, const request::Focus& focus) {
  SessionState& session = context.serve.session;
  if (session.terminal.engine().modes() & vt::engine::mode::kFocusReports)
    (void)write_input(session, focus.focused ? "\x1b[I" : "\x1b[O");
  // Only the program hears of focus; the session keeps no notifications
  // for it to mark read.
  if (focus.focused) touch_client(context.serve, context.id);
}

void handle(RequestContext& context, const request::ClipboardAnswer& answer) {
  SessionState& session = context.serve.session;
  if (auto reply = session.terminal.answer_clipboard(answer.id, answer.text.value_or("")))
    write_answer(session, *reply);
}

}  // namespace marlinth::session
