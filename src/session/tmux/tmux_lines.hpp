#pragma once
// Reading tmux's control mode: spotting its start in a program's output,
// cutting the control stream into lines, and turning each line into a
// `ControlLine`. Pure computation over bytes: no I/O, no clock, no threads.
//
// tmux enters control mode with the DCS "ESC P 1000 p" and then writes one
// notification per line ("%output %3 ...", "%window-add @2", ...). The reply
// to each command comes as a block: "%begin TIME NUMBER FLAGS", the reply's
// lines, then "%end" or "%error" with the same NUMBER; FLAGS "1" marks a
// command of this client. Control mode ends with ESC "\" at the start of a
// line, or with the first line that is not control data (tmux has gone and
// the shell speaks again); what follows comes back as `Passthrough`.
//
// Pane numbers ("%3") and window numbers ("@1") are kept without their sigil.
// Malformed lines are dropped, never reported. Memory stays bounded: a line
// longer than `kMaxControlLineBytes` is dropped up to its line feed, and a
// reply block beyond `kMaxReplyLines` or `kMaxReplyBytes` is delivered as an
// error reply with no lines.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace marlinth::session::tmux {

// tmux writes whole lines of escaped pane output; even a full-screen redraw
// of a huge pane stays far below this, so a longer line is not tmux's.
inline constexpr size_t kMaxControlLineBytes = size_t{4} << 20;
// A capture of 2000 history lines of a wide pane, or a list of every pane of
// a large server, fits many times over; a block past these bounds is treated
// as failed, so a cut pane list never closes panes.
inline constexpr size_t kMaxReplyLines = 100'000;
inline constexpr size_t kMaxReplyBytes = size_t{64} << 20;

// The DCS tmux writes when it enters control mode.
inline constexpr std::string_view kTmuxControlStart = "\x1bP1000p";

struct ControlStartFound {
  size_t index = 0;  // offset of the first complete start sequence
  friend bool operator==(const ControlStartFound&, const ControlStartFound&) = default;
};
struct ControlStartPartial {
  size_t kept = 0;  // 0..6: trailing bytes that are a proper prefix of the sequence
  friend bool operator==(const ControlStartPartial&, const ControlStartPartial&) = default;
};
using ControlStart = std::variant<ControlStartFound, ControlStartPartial>;

ControlStart find_tmux_control_start(std::string_view bytes);

namespace control_line {
// The reply block of one of this client's commands.
struct Reply {
  std::vector<std::string> lines;  // bytes as received, without line ends
  bool error = false;              // closed by "%error", or over the reply bounds
  friend bool operator==(const Reply&, const Reply&) = default;
};
struct Output {  // "%output" and "%extended-output"
  uint32_t pane = 0;
  std::string data;  // octal escapes undone
  friend bool operator==(const Output&, const Output&) = default;
};
struct WindowAdd {
  uint32_t window = 0;
  friend bool operator==(const WindowAdd&, const WindowAdd&) = default;
};
struct WindowClose {  // "%window-close" and "%unlinked-window-close"
  uint32_t window = 0;
  friend bool operator==(const WindowClose&, const WindowClose&) = default;
};
struct WindowRenamed {
  uint32_t window = 0;
  std::string name;
  friend bool operator==(const WindowRenamed&, const WindowRenamed&) = default;
};
struct LayoutChange {
  uint32_t window = 0;
  std::string layout;  // a window layout value, checksum first
  friend bool operator==(const LayoutChange&, const LayoutChange&) = default;
};
struct SessionChanged {
  std::string name;
  friend bool operator==(const SessionChanged&, const SessionChanged&) = default;
};
struct SessionWindowChanged {
  uint32_t window = 0;
  friend bool operator==(const SessionWindowChanged&, const SessionWindowChanged&) = default;
};
struct WindowPaneChanged {
  uint32_t window = 0;
  uint32_t pane = 0;
  friend bool operator==(const WindowPaneChanged&, const WindowPaneChanged&) = default;
};
struct SubscriptionChanged {
  std::string name;
  std::optional<uint32_t> pane;
  std::string value;
  friend bool operator==(const SubscriptionChanged&, const SubscriptionChanged&) = default;
};
struct Exit {
  friend bool operator==(const Exit&, const Exit&) = default;
};
// Control mode is over; these are the bytes that followed it.
struct Passthrough {
  std::string bytes;
  friend bool operator==(const Passthrough&, const Passthrough&) = default;
};
}  // namespace control_line

// The order is fixed: the tmux client dispatches on it.
using ControlLine =
    std::variant<control_line::Reply, control_line::Output, control_line::WindowAdd,
                 control_line::WindowClose, control_line::WindowRenamed, control_line::LayoutChange,
                 control_line::SessionChanged, control_line::SessionWindowChanged,
                 control_line::WindowPaneChanged, control_line::SubscriptionChanged,
                 control_line::Exit, control_line::Passthrough>;

struct ReplyBlock {
  std::string number;  // the command number of "%begin", as text
  std::vector<std::string> lines;
  bool ours = false;        // the "%begin" flags word was exactly "1"
  size_t bytes = 0;         // the lines' bytes so far
  bool overflowed = false;  // past the reply bounds: lines dropped, delivered as an error
};

// The reading state of one control-mode stream.
struct ControlParser {
  std::string pending;  // at most one incomplete line, or a lone ESC
  std::optional<ReplyBlock> reply;
  bool finished = false;    // control mode ended; nothing is parsed any more
  bool discarding = false;  // dropping an overlong line up to its line feed
};

// Appends `bytes` and returns the lines they complete, in stream order. The
// result does not depend on how the stream is split into calls.
std::vector<ControlLine> parse_control_line(ControlParser& parser, std::string_view bytes);

// The number in "%N" (sigil '%') or "@N" (sigil '@'): an optional "+", then
// decimal digits of a u32. None for anything else.
std::optional<uint32_t> parse_tmux_id(std::string_view text, char sigil);

// Cut on every single `separator` into at most `at_most` fields, the last
// keeping any further separators; two separators in a row give an empty field.
std::vector<std::string_view> split_tmux_fields(std::string_view text, char separator,
                                                size_t at_most);

// tmux's octal escapes undone: backslash and three digits 0-7 become one
// byte ("?" above 255); any other backslash is copied unchanged.
std::string unescape_tmux_output(std::string_view bytes);

namespace detail {
// One control line outside a reply block that is neither empty nor "%begin"
// nor outside control data: the notification it makes, or none to drop it.
std::optional<ControlLine> parse_notification(std::string_view line);
}  // namespace detail

}  // namespace marlinth::session::tmux
