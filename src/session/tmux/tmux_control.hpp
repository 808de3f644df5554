#pragma once
// The tmux client of a session host whose program runs tmux in control mode:
// tmux's picture (windows, their layouts, panes, each pane's current
// command), the commands that keep it up to date, and clients' pane
// operations and keys turned into tmux commands.
//
// Nothing here writes anywhere or touches a pane's terminal: every operation
// returns a list of `TmuxOutput` actions which the serve loop carries out in
// order. One `TmuxControl` exists from the control-mode start sequence until
// its `Ended`, touched only by the serve loop's thread.
//
// Replies: every command written queues one `PendingReply`; each reply block
// of this client takes the oldest. A pane lives from its first appearance in
// a pane list (`NewPane`, then a capture of its history) to its absence from
// a later list or from every layout (`PaneClosed`); it is `live` once its
// capture has arrived, and only then does tmux's "%output" reach it. tmux
// writes a pane's output and replies in the order it read and ran them, so
// output before the capture's reply is in the capture and output after it is
// not. The cursor and modes are asked for on the capture's own line, since
// tmux runs the commands of one line without reading pane output between
// them: the list's values may be older than the captured screen.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/tmux_layout.hpp"
#include "ipc/session/request_records.hpp"
#include "session/tmux/tmux_lines.hpp"

namespace marlinth::session::tmux {

// Names the subscription that reports each pane's current command.
inline constexpr std::string_view kTmuxCommandSubscription = "marlinth-command";
// History lines replayed into a pane's session when it is first seen.
inline constexpr int kTmuxCaptureLines = 2000;
// Keys go to tmux as hexadecimal send-keys arguments, this many bytes a command.
inline constexpr size_t kTmuxKeysChunk = 256;

namespace pending_reply {
struct Ignore {};
struct WindowList {};
struct PaneList {};
// The cursor and modes of `pane` as its capture, which follows, sees them.
struct PaneModes {
  uint32_t pane = 0;
};
struct Capture {
  uint32_t pane = 0;
  bool alternate = false;  // the pane shows its alternate screen
  bool keypad = false;     // cursor keys in application mode
  uint16_t cursor_x = 0;
  uint16_t cursor_y = 0;
};
}  // namespace pending_reply
using PendingReply =
    std::variant<pending_reply::Ignore, pending_reply::WindowList, pending_reply::PaneList,
                 pending_reply::PaneModes, pending_reply::Capture>;

struct TmuxWindow {
  uint32_t id = 0;
  std::string name;
  core::TmuxLayout layout;
  std::optional<uint32_t> active_pane;
};

struct TmuxPaneState {
  uint16_t cols = 0;
  uint16_t rows = 0;
  bool live = false;  // its history has been replayed; live output may follow
};

namespace tmux_output {
struct Command {  // a line for tmux's input, without its line feed
  std::string text;
  friend bool operator==(const Command&, const Command&) = default;
};
struct NewPane {
  uint32_t pane = 0;
  uint16_t cols = 0;
  uint16_t rows = 0;
  friend bool operator==(const NewPane&, const NewPane&) = default;
};
struct Output {
  uint32_t pane = 0;
  std::string data;
  friend bool operator==(const Output&, const Output&) = default;
};
struct Resize {
  uint32_t pane = 0;
  uint16_t cols = 0;
  uint16_t rows = 0;
  friend bool operator==(const Resize&, const Resize&) = default;
};
struct PaneClosed {
  uint32_t pane = 0;
  friend bool operator==(const PaneClosed&, const PaneClosed&) = default;
};
struct Changed {  // the picture clients see has changed
  friend bool operator==(const Changed&, const Changed&) = default;
};
struct Ended {  // control mode is over; the bytes that followed it
  std::string bytes;
  friend bool operator==(const Ended&, const Ended&) = default;
};
}  // namespace tmux_output
using TmuxOutput = std::variant<tmux_output::Command, tmux_output::NewPane, tmux_output::Output,
                                tmux_output::Resize, tmux_output::PaneClosed, tmux_output::Changed,
                                tmux_output::Ended>;
using TmuxOutputs = std::vector<TmuxOutput>;

struct TmuxControl {
  ControlParser parser;
  std::deque<PendingReply> awaiting;  // one per command written, oldest first
  std::vector<TmuxWindow> windows;    // in tmux's order
  std::string session_name;
  std::optional<uint32_t> active_window;
  std::map<uint32_t, TmuxPaneState> panes;
  std::map<uint32_t, std::string> commands;                  // each pane's current command
  std::optional<std::pair<uint16_t, uint16_t>> client_size;  // last "refresh-client -C"
  bool windows_listed = false;
};

// A fresh control state and its opening commands: the window list, the pane
// list and the subscription to each pane's current command.
std::pair<TmuxControl, TmuxOutputs> subscribe_pane_commands();

// Parses control-mode bytes and acts on every line they complete.
TmuxOutputs feed_tmux_output(TmuxControl& control, std::string_view bytes);
void handle_tmux_line(TmuxControl& control, ControlLine line, TmuxOutputs& out);

// The two list commands, their replies queued.
void query_tmux_state(TmuxControl& control, TmuxOutputs& out);
// Input typed into a served pane, as send-keys commands.
TmuxOutputs send_tmux_keys(TmuxControl& control, uint32_t pane, std::string_view bytes);
// A client's pane or window operation, as tmux commands.
TmuxOutputs tmux_command(TmuxControl& control, const ipc::session::TmuxAction& action);

// Writes `text` as a command whose reply is handled as `reply`.
void write_tmux_command(TmuxControl& control, std::string text, PendingReply reply,
                        TmuxOutputs& out);

namespace detail {
void handle_tmux_reply(TmuxControl& control, control_line::Reply reply, TmuxOutputs& out);
void resize_from_layouts(TmuxControl& control, TmuxOutputs& out);
void sweep_stale_panes(TmuxControl& control, TmuxOutputs& out);
}  // namespace detail

}  // namespace marlinth::session::tmux
