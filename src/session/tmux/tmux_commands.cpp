// The tmux commands this client writes: the state queries, keys for a pane,
// and clients' pane and window operations. Each command queues the handling
// of its reply; all but the queries and captures ignore theirs.

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "session/tmux/tmux_control.hpp"

// The same false positive of g++ 12 as in tmux_control.cpp, once this file
// is compiled in a batch with the other tmux files.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace marlinth::session::tmux {
namespace {

namespace action = ipc::session::tmux_action;

// A literal TAB separates the fields of the two list commands; the window
// name goes last since it may hold anything, and the current command too.
constexpr std::string_view kListWindows =
    "list-windows -F '#{window_id}\t#{window_active}\t#{window_layout}\t#{window_name}'";
constexpr std::string_view kListPanes =
    "list-panes -s -F '#{pane_id}\t#{window_id}\t#{pane_active}\t#{cursor_x},#{cursor_y}\t"
    "#{alternate_on}\t#{keypad_cursor_flag}\t#{pane_current_command}'";

// tmux refuses a client smaller than this.
constexpr uint16_t kMinClientCells = 2;

class ActionCommands {
 public:
  ActionCommands(TmuxControl& control, TmuxOutputs& out) : control_(control), out_(out) {}

  void operator()(const action::ResizeClient& resize) {
    const std::pair size{std::max(resize.cols, kMinClientCells),
                         std::max(resize.rows, kMinClientCells)};
    if (control_.client_size == size) return;
    control_.client_size = size;
    write(fmt::format("refresh-client -C {}x{}", size.first, size.second));
  }
  void operator()(const action::SplitPane& split) {
    write(fmt::format("split-window {} -t %{}", split.horizontal ? "-h" : "-v", split.pane));
  }
  void operator()(const action::NewWindow&) { write("new-window"); }
  void operator()(const action::KillPane& kill) {
    write(fmt::format("kill-pane -t %{}", kill.pane));
  }
  void operator()(const action::KillWindow& kill) {
    write(fmt::format("kill-window -t @{}", kill.window));
  }
  void operator()(const action::FocusPane& focus) {
    const auto holds_pane = [&](const TmuxWindow& window) {
      const auto panes = core::tmux_layout_panes(window.layout);
      return std::ranges::find(panes, focus.pane) != panes.end();
    };
    const auto window = std::ranges::find_if(control_.windows, holds_pane);
    if (window != control_.windows.end()) write(fmt::format("select-window -t @{}", window->id));
    write(fmt::format("select-pane -t %{}", focus.pane));
  }
  void operator()(const action::Detach&) { write("detach-client"); }

 private:
  void write(std::string text) {
    write_tmux_command(control_, std::move(text), pending_reply::Ignore{}, out_);
  }

  TmuxControl& control_;
  TmuxOutputs& out_;
};

}  // namespace

void write_tmux_command(TmuxControl& control, std::string text, PendingReply reply,
                        TmuxOutputs& out) {
  control.awaiting.push_back(std::move(reply));
  out.push_back(tmux_output::Command{std::move(text)});
}

void query_tmux_state(TmuxControl& control, TmuxOutputs& out) {
  write_tmux_command(control, std::string(kListWindows), pending_reply::WindowList{}, out);
  write_tmux_command(control, std::string(kListPanes), pending_reply::PaneList{}, out);
}

std::pair<TmuxControl, TmuxOutputs> subscribe_pane_commands() {
  TmuxControl control;
  TmuxOutputs out;
  query_tmux_state(control, out);
  write_tmux_command(
      control,
      fmt::format("refresh-client -B '{}:%*:#{{pane_current_command}}'", kTmuxCommandSubscription),
      pending_reply::Ignore{}, out);
  return {std::move(control), std::move(out)};
}

TmuxOutputs send_tmux_keys(TmuxControl& control, uint32_t pane, std::string_view bytes) {
  TmuxOutputs out;
  for (size_t at = 0; at < bytes.size(); at += kTmuxKeysChunk) {
    std::string text = fmt::format("send-keys -t %{} -H", pane);
    for (const char byte : bytes.substr(at, kTmuxKeysChunk))
      fmt::format_to(std::back_inserter(text), " {:02x}", static_cast<unsigned char>(byte));
    write_tmux_command(control, std::move(text), pending_reply::Ignore{}, out);
  }
  return out;
}

TmuxOutputs tmux_command(TmuxControl& control, const ipc::session::TmuxAction& action) {
  TmuxOutputs out;
  std::visit(ActionCommands(control, out), action);
  return out;
}

}  // namespace marlinth::session::tmux

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
