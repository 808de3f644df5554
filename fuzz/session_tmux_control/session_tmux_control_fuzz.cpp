// The tmux client over any control stream, with clients' actions and keys
// mixed in, its actions carried out on a stand-in for the served panes.
// Checks: a pane is served once and closed once, output and resizes go only
// to served panes, nothing follows `Ended`, and after it no pane is left.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "session/tmux/tmux_control.hpp"

using namespace marlinth;

namespace {

// Stands in for the session host's served panes.
struct StandInPanes {
  std::set<uint32_t> served;
  bool ended = false;

  void apply(const session::tmux::TmuxOutputs& outputs) {
    for (const auto& output : outputs) {
      if (ended) std::abort();
      if (const auto* pane = std::get_if<session::tmux::tmux_output::NewPane>(&output)) {
        if (!served.insert(pane->pane).second) std::abort();
      } else if (const auto* data = std::get_if<session::tmux::tmux_output::Output>(&output)) {
        if (!served.contains(data->pane)) std::abort();
      } else if (const auto* resize = std::get_if<session::tmux::tmux_output::Resize>(&output)) {
        if (!served.contains(resize->pane)) std::abort();
      } else if (const auto* closed =
                     std::get_if<session::tmux::tmux_output::PaneClosed>(&output)) {
        if (served.erase(closed->pane) != 1) std::abort();
      } else if (std::holds_alternative<session::tmux::tmux_output::Ended>(output)) {
        if (!served.empty()) std::abort();
        ended = true;
      }
    }
  }
};

ipc::session::TmuxAction action_for(uint8_t kind, uint8_t value) {
  namespace action = ipc::session::tmux_action;
  switch (kind % 7) {
    case 0:
      return action::ResizeClient{value, static_cast<uint16_t>(value / 2)};
    case 1:
      return action::SplitPane{value, (value & 1) != 0};
    case 2:
      return action::NewWindow{};
    case 3:
      return action::KillPane{value};
    case 4:
      return action::KillWindow{value};
    case 5:
      return action::FocusPane{value};
    default:
      return action::Detach{};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  auto [control, opening] = session::tmux::subscribe_pane_commands();
  StandInPanes panes;
  panes.apply(opening);
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  // Each piece: a control byte, then stream bytes up to the next NUL.
  while (!rest.empty() && !panes.ended) {
    const auto control_byte = static_cast<uint8_t>(rest.front());
    rest.remove_prefix(1);
    const size_t end = std::min(rest.find('\0'), rest.size());
    const std::string_view piece = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (control_byte < 200) {
      panes.apply(session::tmux::feed_tmux_output(control, piece));
    } else if (control_byte < 230) {
      const uint8_t value = piece.empty() ? 0 : static_cast<uint8_t>(piece.front());
      panes.apply(session::tmux::tmux_command(control, action_for(control_byte, value)));
    } else {
      panes.apply(session::tmux::send_tmux_keys(control, control_byte, piece));
    }
  }
  if (panes.ended && !control.panes.empty()) std::abort();
  return 0;
}
