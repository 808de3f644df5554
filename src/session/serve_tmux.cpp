/*
 * Builds the picture of tmux that clients get, and sends it at connection and after changes.
 * tmux_view walks the control state's windows and layout_view their nested splits, down to panes
 * looked up by id in the control and served tables. The session's tmux.changed flag becomes an
 * owed mark per client, which stays until the event is settled.
 */
#include "session/serve_tmux.hpp"

#include <variant>

namespace marlinth::session {

namespace {

namespace event = ipc::session::event;

// The parser bounds a layout's depth, so the recursion is bounded too.
ipc::session::TmuxLayoutView layout_view(const core::TmuxLayout& layout, const TmuxHandover& tmux) {
  if (const auto* pane = std::get_if<core::TmuxLayout::Pane>(&layout.node)) {
    ipc::session::tmux_layout::Pane view{pane->pane, std::nullopt, {}, pane->width, pane->height};
    // Not checked for null here: tmux_view returns before calling this when there is no control.
    const tmux::TmuxControl& control = *tmux.control;
    const auto known = control.panes.find(pane->pane);
    const auto served = tmux.served.find(pane->pane);
    // Clients connect once the pane's history is in its session.
    if (known != control.panes.end() && known->second.live && served != tmux.served.end())
      view.session = served->second.session;
    if (const auto command = control.commands.find(pane->pane); command != control.commands.end())
      view.command = command->second;
    return {view};
  }
  const auto& split = std::get<core::TmuxLayout::Split>(layout.node);
  ipc::session::tmux_layout::Split view{split.horizontal, {}, split.width, split.height};
  view.children.reserve(split.children.size());
  for (const auto& child : split.children) view.children.push_back(layout_view(child, tmux));
  return {view};
}

}  // namespace

std::optional<ipc::session::TmuxView> tmux_view(const TmuxHandover& tmux) {
  if (!tmux.control) return std::nullopt;
  ipc::session::TmuxView view{tmux.control->session_name, {}, tmux.control->active_window};
  for (const auto& window : tmux.control->windows)
    view.windows.push_back(
        {window.id, window.name, layout_view(window.layout, tmux), window.active_pane});
  return view;
}

void send_initial_tmux_event(const SessionState& session, ClientState& client) {
  // Without control mode a new client hears nothing, while a broadcast after its end carries an
  // empty view, which replaces the one clients had.
  if (session.tmux.control) send_event(client, event::TmuxState{tmux_view(session.tmux)});
}

void broadcast_tmux(ServeState& serve) {
  if (std::exchange(serve.session.tmux.changed, false))
    for (auto& [id, client] : serve.clients) client.owed.tmux = true;
  std::optional<event::TmuxState> state;
  for (auto& [id, client] : serve.clients) {
    if (!client.owed.tmux) continue;
    // Built for the first client owed it and reused for the rest, as the view does not depend on
    // the client; a turn with none owed builds nothing.
    if (!state) state = event::TmuxState{tmux_view(serve.session.tmux)};
    client.owed.tmux = !settle_event(client, *state);
  }
}

}  // namespace marlinth::session
