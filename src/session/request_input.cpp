// Requests that carry input for the program: keys, text, paste, mouse, focus
// and clipboard answers. Input that reached the program touches the client
// (it becomes the most recently active, and its size may be taken) and
// brings its view back to the live screen.

#include <algorithm>
#include <array>

#include "session/request_handlers.hpp"
#include "session/update_size.hpp"
#include "vt/engine/modes.hpp"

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

}  // namespace

void handle(RequestContext& context, const request::Key& key) {
  SessionState& session = context.serve.session;
  const std::string bytes = session.terminal.key(key.event);
  if (bytes.empty()) return;
  write_input(session, bytes);
  if (key.event.state == core::KeyState::Released || is_modifier_key(key.event.key)) return;
  input_reached_program(context);
}

void handle(RequestContext& context, const request::Text& text) {
  write_input(context.serve.session, text.text);
  if (!text.text.empty()) input_reached_program(context);
}

void handle(RequestContext& context, const request::Paste& paste) {
  SessionState& session = context.serve.session;
  const std::string bytes = session.terminal.paste(paste.text);
  if (!bytes.empty()) write_input(session, bytes);
  if (!paste.text.empty()) input_reached_program(context);
}

void handle(RequestContext& context, const request::Mouse& mouse) {
  SessionState& session = context.serve.session;
  const std::string bytes = session.terminal.mouse_report(mouse.event);
  if (!bytes.empty()) write_input(session, bytes);
  if (std::holds_alternative<core::mouse_action::Press>(mouse.event.action))
    touch_client(context.serve, context.id);
}

void handle(RequestContext& context, const request::Focus& focus) {
  SessionState& session = context.serve.session;
  if (session.terminal.engine().modes() & vt::engine::mode::kFocusReports)
    write_input(session, focus.focused ? "\x1b[I" : "\x1b[O");
  // Only the program hears of focus; the session keeps no notifications
  // for it to mark read.
  if (focus.focused) touch_client(context.serve, context.id);
}

void handle(RequestContext& context, const request::ClipboardAnswer& answer) {
  SessionState& session = context.serve.session;
  if (auto reply = session.terminal.answer_clipboard(answer.id, answer.text.value_or("")))
    write_input(session, *reply);
}

}  // namespace marlinth::session
