// Acting on tmux's notifications: the windows and their layouts, pane
// output, and the end of control mode. Replies to this client's own
// commands are tmux_replies.cpp's.

#include "session/tmux/tmux_control.hpp"

#include <algorithm>
#include <set>

// g++ 12 at -O2 reports the unused bytes of the `TmuxOutput` variants moved
// while the output list grows as "may be used uninitialized": a known false
// positive of that compiler.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace marlinth::session::tmux {
namespace {

// False when the layout names a pane that isn't held yet, which is the caller's sign to ask for
// the lists again.
bool layout_panes_known(const TmuxControl& control, const core::TmuxLayout& layout) {
  return std::ranges::all_of(core::tmux_layout_panes(layout),
                             [&](uint32_t pane) { return control.panes.contains(pane); });
}

// The pointer leads into control.windows, so it is good only until a window is added or removed.
TmuxWindow* find_window(TmuxControl& control, uint32_t id) {
  const auto found = std::ranges::find(control.windows, id, &TmuxWindow::id);
  return found == control.windows.end() ? nullptr : &*found;
}

// One operator per kind of control line, picked by std::visit. Each appends to `out_` in the order
// the serve loop will act, so the order of pushes matters.
class LineActions {
 public:
  LineActions(TmuxControl& control, TmuxOutputs& out) : control_(control), out_(out) {}

  void operator()(control_line::Reply& reply) {
    detail::handle_tmux_reply(control_, std::move(reply), out_);
  }

  void operator()(control_line::Output& output) {
    const auto pane = control_.panes.find(output.pane);
    // Output of a pane not yet captured is already part of its capture.
    if (pane == control_.panes.end() || !pane->second.live) return;
    out_.push_back(tmux_output::Output{output.pane, std::move(output.data)});
  }

  // Nothing is asked while windows_listed is down, when the opening list queries may still be
  // unanswered.
  void operator()(const control_line::WindowAdd&) {
    // The new window's panes arrive through the lists.
    if (control_.windows_listed) query_tmux_state(control_, out_);
  }

  void operator()(const control_line::WindowClose& close) {
    // The window must go before the sweep, which keeps whatever the remaining layouts hold; a pane
    // already listed in another window's layout therefore survives.
    std::erase_if(control_.windows, [&](const TmuxWindow& w) { return w.id == close.window; });
    detail::sweep_stale_panes(control_, out_);
    changed();
  }

  void operator()(control_line::WindowRenamed& renamed) {
    TmuxWindow* window = find_window(control_, renamed.window);
    if (!window) return;
    window->name = std::move(renamed.name);
    changed();
  }

  void operator()(const control_line::LayoutChange& change) {
    auto layout = core::parse_window_layout(change.layout);
    if (!layout) return;
    // Checked now because the layout is moved into the window below.
    const bool known = layout_panes_known(control_, *layout);
    // A change may name a window not held yet; it is appended without a name or an active pane.
    if (TmuxWindow* window = find_window(control_, change.window))
      window->layout = std::move(*layout);
    else
      control_.windows.push_back(TmuxWindow{change.window, "", std::move(*layout), std::nullopt});
    // Both helpers read the layouts in control_.windows, so the new one has to be stored before
    // them.
    detail::resize_from_layouts(control_, out_);
    detail::sweep_stale_panes(control_, out_);
    if (!known) query_tmux_state(control_, out_);
    changed();
  }

  void operator()(control_line::SessionChanged& session) {
    // Read before the name is overwritten: an empty one means no session has been reported so far.
    const bool switched = !control_.session_name.empty();
    control_.session_name = std::move(session.name);
    changed();
    // The first report names the session attached at the start.
    if (switched) query_tmux_state(control_, out_);
  }

  void operator()(const control_line::SessionWindowChanged& window) {
    control_.active_window = window.window;
    changed();
  }

  void operator()(const control_line::WindowPaneChanged& active) {
    TmuxWindow* window = find_window(control_, active.window);
    if (!window) return;
    window->active_pane = active.pane;
    changed();
  }

  void operator()(control_line::SubscriptionChanged& subscription) {
    if (!subscription.pane || subscription.name != kTmuxCommandSubscription) return;
    // try_emplace adds an empty command for a new pane, so `added` lets a first report through
    // even when its value is empty, while a repeat of the same value stops here.
    auto [command, added] = control_.commands.try_emplace(*subscription.pane);
    if (!added && command->second == subscription.value) return;
    command->second = std::move(subscription.value);
    // The command is stored even for a pane not held yet, so it is there when the pane appears;
    // until then clients have nothing new to see.
    if (control_.panes.contains(*subscription.pane)) changed();
  }

  // Control mode ends with the passthrough that follows.
  void operator()(const control_line::Exit&) {}

  void operator()(control_line::Passthrough& passthrough) {
    // The panes close before Ended, so each served pane is dealt with while control mode still
    // counts as running. The other fields keep their values, as the record's use ends with Ended.
    for (const auto& [pane, state] : control_.panes) out_.push_back(tmux_output::PaneClosed{pane});
    control_.panes.clear();
    control_.windows.clear();
    out_.push_back(tmux_output::Ended{std::move(passthrough.bytes)});
  }

 private:
  void changed() { out_.push_back(tmux_output::Changed{}); }

  TmuxControl& control_;
  TmuxOutputs& out_;
};

}  // namespace

void handle_tmux_line(TmuxControl& control, ControlLine line, TmuxOutputs& out) {
  // `line` is this call's own value and is visited as an lvalue, so the operators taking a
  // non-const reference can move its strings out.
  std::visit(LineActions(control, out), line);
}

TmuxOutputs feed_tmux_output(TmuxControl& control, std::string_view bytes) {
  TmuxOutputs out;
  // Bytes may stop in the middle of a line; control.parser carries the state to the next call.
  for (auto& line : parse_control_line(control.parser, bytes))
    handle_tmux_line(control, std::move(line), out);
  return out;
}

namespace detail {

void resize_from_layouts(TmuxControl& control, TmuxOutputs& out) {
  // A lambda can't name itself, so it is passed in as `self`; the written return type is needed
  // because the recursive call comes before the first return.
  const auto resize_leaves = [&](const auto& self, const core::TmuxLayout& layout) -> void {
    if (const auto* split = std::get_if<core::TmuxLayout::Split>(&layout.node)) {
      for (const auto& child : split->children) self(self, child);
      return;
    }
    const auto& leaf = std::get<core::TmuxLayout::Pane>(layout.node);
    const auto pane = control.panes.find(leaf.pane);
    // Say %1 is held at 80x24 and a split leaves it 40x24 beside a new %2: %1 gets a Resize, while
    // %2 is passed over until a pane list introduces it.
    if (pane == control.panes.end()) return;
    // An unchanged size puts out nothing, so calling this after any layout change is cheap for the
    // other panes.
    if (pane->second.cols == leaf.width && pane->second.rows == leaf.height) return;
    pane->second.cols = leaf.width;
    pane->second.rows = leaf.height;
    out.push_back(tmux_output::Resize{leaf.pane, leaf.width, leaf.height});
  };
  for (const auto& window : control.windows) resize_leaves(resize_leaves, window.layout);
}

// Gathers the panes of all windows before closing any, so one that moved from one window to
// another isn't closed. The layouts must be up to date when this is called.
void sweep_stale_panes(TmuxControl& control, TmuxOutputs& out) {
  std::set<uint32_t> in_layouts;
  for (const auto& window : control.windows)
    for (uint32_t pane : core::tmux_layout_panes(window.layout)) in_layouts.insert(pane);
  for (auto pane = control.panes.begin(); pane != control.panes.end();) {
    if (in_layouts.contains(pane->first)) {
      ++pane;
      continue;
    }
    out.push_back(tmux_output::PaneClosed{pane->first});
    // erase returns the next position; the old iterator is dead after it, which is why the loop
    // header has no step.
    pane = control.panes.erase(pane);  // its command stays
  }
}

}  // namespace detail
}  // namespace marlinth::session::tmux

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
