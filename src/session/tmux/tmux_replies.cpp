// Replies to this client's own commands: the window list, the pane list and
// a pane's captured history. Rows that do not parse are skipped one by one;
// an error reply leaves the picture as it was (a capture's pane still goes
// live, without a replay).

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "base/parse_number.hpp"
#include "base/utf8.hpp"
#include "session/tmux/tmux_control.hpp"

// The same false positive of g++ 12 as in tmux_control.cpp, once this file
// is compiled in a batch with the other tmux files.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace marlinth::session::tmux::detail {
namespace {

constexpr uint16_t kUnlaidPaneCols = 80;  // a pane no layout has yet
constexpr uint16_t kUnlaidPaneRows = 24;
// Asked for just before a capture: the same fields as in the pane list.
constexpr std::string_view kPaneModesFormat =
    "#{cursor_x},#{cursor_y}\t#{alternate_on}\t#{keypad_cursor_flag}";

// Walks the layout trees depth first and takes the first leaf with this pane; `found` then ends
// each further call at once. The lambda is handed itself as `self` so that it can recurse. None
// when no listed window shows the pane.
std::optional<std::pair<uint16_t, uint16_t>> leaf_size(const TmuxControl& control, uint32_t pane) {
  std::optional<std::pair<uint16_t, uint16_t>> found;
  const auto search = [&](const auto& self, const core::TmuxLayout& layout) -> void {
    if (found) return;
    if (const auto* split = std::get_if<core::TmuxLayout::Split>(&layout.node)) {
      for (const auto& child : split->children) self(self, child);
      return;
    }
    const auto& leaf = std::get<core::TmuxLayout::Pane>(layout.node);
    if (leaf.pane == pane) found = std::pair{leaf.width, leaf.height};
  };
  for (const auto& window : control.windows) search(search, window.layout);
  return found;
}

// "X,Y" as two u16s; 0,0 when either does not parse.
std::pair<uint16_t, uint16_t> cursor_of(std::string_view field) {
  const size_t comma = field.find(',');
  if (comma == std::string_view::npos) return {0, 0};
  const auto x = base::parse_u16(field.substr(0, comma));
  const auto y = base::parse_u16(field.substr(comma + 1));
  if (!x || !y) return {0, 0};
  return {*x, *y};
}

// Builds the new list beside the old one, which each row still consults, and then replaces it
// whole: a window missing from the reply is gone afterwards. `resize_from_layouts` runs only once
// the new list is in place.
void window_list(TmuxControl& control, const std::vector<std::string>& lines, TmuxOutputs& out) {
  std::vector<TmuxWindow> windows;
  for (const auto& line : lines) {
    const std::string text = base::utf8_lossy(line);
    // Four fields at most, so a name containing tabs stays whole in the last; with three fields
    // the name is empty.
    const auto fields = split_tmux_fields(text, '\t', 4);
    if (fields.size() < 3) continue;
    const auto id = parse_tmux_id(fields[0], '@');
    auto layout = core::parse_window_layout(fields[2]);
    if (!id || !layout) continue;
    // Set only after id and layout have parsed, so a skipped row cannot become the active window.
    if (fields[1] == "1") control.active_window = *id;
    TmuxWindow window{*id, fields.size() > 3 ? std::string(fields[3]) : "", std::move(*layout),
                      std::nullopt};
    const auto old = std::ranges::find(control.windows, *id, &TmuxWindow::id);
    // These rows carry no active pane; `pane_list` sets it, so the known one is carried over.
    if (old != control.windows.end()) window.active_pane = old->active_pane;
    windows.push_back(std::move(window));
  }
  control.windows = std::move(windows);
  control.windows_listed = true;
  resize_from_layouts(control, out);
  out.push_back(tmux_output::Changed{});
}

// Expects a pane not yet in `panes` and a row already checked to have seven fields. The pane is
// announced before its history is asked for; `replay_capture` makes it live when the answer comes.
void new_pane(TmuxControl& control, uint32_t pane, const std::vector<std::string_view>& fields,
              TmuxOutputs& out) {
  const auto [cols, rows] =
      leaf_size(control, pane).value_or(std::pair{kUnlaidPaneCols, kUnlaidPaneRows});
  const auto [cursor_x, cursor_y] = cursor_of(fields[3]);
  control.panes.emplace(pane, TmuxPaneState{cols, rows, false});
  out.push_back(tmux_output::NewPane{pane, cols, rows});
  // One line, two replies: the modes, then the screen they belong to. The
  // list's values stand if the modes cannot be read.
  control.awaiting.push_back(pending_reply::PaneModes{pane});
  // The modes entry was queued just before, matching the order in which tmux answers the two
  // commands; swapped, each reply would be read as the other.
  write_tmux_command(
      control,
      fmt::format("display-message -p -t %{} '{}' ; capture-pane -p -e -t %{} -S -{}", pane,
                  kPaneModesFormat, pane, kTmuxCaptureLines),
      pending_reply::Capture{pane, fields[4] == "1", fields[5] == "1", cursor_x, cursor_y}, out);
}

// "X,Y\tALTERNATE\tKEYPAD" into the capture of the same pane that follows.
void take_pane_modes(TmuxControl& control, const pending_reply::PaneModes& modes,
                     const control_line::Reply& reply) {
  if (reply.error || reply.lines.empty() || control.awaiting.empty()) return;
  auto* capture = std::get_if<pending_reply::Capture>(&control.awaiting.front());
  if (!capture || capture->pane != modes.pane) return;
  const std::string text = base::utf8_lossy(reply.lines.front());
  const auto fields = split_tmux_fields(text, '\t', 3);
  if (fields.size() != 3) return;
  std::tie(capture->cursor_x, capture->cursor_y) = cursor_of(fields[0]);
  capture->alternate = fields[1] == "1";
  capture->keypad = fields[2] == "1";
}

// Reads the rows, then closes the panes that no row named, so an empty successful reply closes
// them all. The window list has to be in place first, or new panes get the fallback size and no
// active pane is recorded.
void pane_list(TmuxControl& control, const std::vector<std::string>& lines, TmuxOutputs& out) {
  std::set<uint32_t> seen;
  for (const auto& line : lines) {
    const std::string text = base::utf8_lossy(line);
    const auto fields = split_tmux_fields(text, '\t', 7);
    if (fields.size() != 7) continue;
    const auto pane = parse_tmux_id(fields[0], '%');
    const auto window_id = parse_tmux_id(fields[1], '@');
    if (!pane || !window_id) continue;
    seen.insert(*pane);
    // An empty command keeps what is known: a pane recorded as "vim" stays "vim", and only an
    // unknown pane gets an empty entry.
    if (!fields[6].empty())
      control.commands[*pane] = std::string(fields[6]);
    else
      control.commands.try_emplace(*pane);
    if (fields[2] == "1") {
      const auto window = std::ranges::find(control.windows, *window_id, &TmuxWindow::id);
      if (window != control.windows.end()) window->active_pane = *pane;
    }
    if (!control.panes.contains(*pane)) new_pane(control, *pane, fields, out);
  }
  // `erase` returns the next iterator, so only the kept branch advances. The key is read for the
  // other two steps before its entry goes.
  for (auto pane = control.panes.begin(); pane != control.panes.end();) {
    if (seen.contains(pane->first)) {
      ++pane;
      continue;
    }
    control.commands.erase(pane->first);
    out.push_back(tmux_output::PaneClosed{pane->first});
    pane = control.panes.erase(pane);
  }
  out.push_back(tmux_output::Changed{});
}

void replay_capture(TmuxControl& control, const pending_reply::Capture& pane,
                    const control_line::Reply& reply, TmuxOutputs& out) {
  // The pane may have closed while its capture was under way.
  const auto state = control.panes.find(pane.pane);
  if (state == control.panes.end()) return;
  state->second.live = true;
  if (!reply.error) {
    std::string replay = pane.alternate ? "\x1b[?1049h" : "";
    for (size_t i = 0; i < reply.lines.size(); ++i) {
      // Between lines only: a line end after the last one would scroll a full screen by a row.
      if (i > 0) replay += "\r\n";
      replay += reply.lines[i];
    }
    // Attributes are reset, then the cursor is placed. tmux counts from 0 and the escape from 1,
    // row first: x 4, y 9 becomes ESC "[10;5H".
    fmt::format_to(std::back_inserter(replay), "\x1b[0m\x1b[{};{}H", pane.cursor_y + 1,
                   pane.cursor_x + 1);
    if (pane.keypad) replay += "\x1b[?1h";
    out.push_back(tmux_output::Output{pane.pane, std::move(replay)});
  }
  out.push_back(tmux_output::Changed{});
}

}  // namespace

// Takes one entry per reply, errors included, or later replies would be paired with the wrong
// commands. The entry is removed before the handlers run, because `take_pane_modes` looks at the
// next one and `pane_list` may add more.
void handle_tmux_reply(TmuxControl& control, control_line::Reply reply, TmuxOutputs& out) {
  if (control.awaiting.empty()) return;
  const PendingReply pending = std::move(control.awaiting.front());
  control.awaiting.pop_front();
  if (std::holds_alternative<pending_reply::WindowList>(pending) && !reply.error)
    window_list(control, reply.lines, out);
  else if (std::holds_alternative<pending_reply::PaneList>(pending) && !reply.error)
    pane_list(control, reply.lines, out);
  else if (const auto* modes = std::get_if<pending_reply::PaneModes>(&pending))
    take_pane_modes(control, *modes, reply);
  else if (const auto* pane = std::get_if<pending_reply::Capture>(&pending))
    replay_capture(control, *pane, reply, out);
}

}  // namespace marlinth::session::tmux::detail

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
