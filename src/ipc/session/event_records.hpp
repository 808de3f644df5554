#pragma once
// The records a session host's events carry besides the core model's own
// (screen updates, statuses, problems and replay positions, see
// core_wire.hpp): command blocks, notifications, search matches, image
// placements, trigger highlights, labels, per-command problem lists, status
// lines and the tmux view. Fields and variants are in wire order.
//
// Times are u64 milliseconds since the Unix epoch; lines are absolute line
// numbers of the terminal. A tmux layout nests to any depth on the wire; the
// codec refuses more than its depth bound (256 levels) in both directions.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "core/problem.hpp"
#include "core/status_list.hpp"
#include "ipc/codec/codec.hpp"
#include "ipc/session/core_wire.hpp"
#include "ipc/session/request_records.hpp"
#include "ipc/session/wire_adaptors.hpp"

namespace marlinth::ipc::session {

// The first and the last character of a match.
struct SearchMatch {
  Point start;
  Point end;
  static constexpr auto fields = std::tuple{&SearchMatch::start, &SearchMatch::end};
  friend bool operator==(const SearchMatch&, const SearchMatch&) = default;
};

// A block boundary; the same pair as Point.
using Position = Point;

struct Block {
  uint64_t id = 0;
  Position prompt;
  std::optional<Position> command_start;
  std::optional<Position> output_start;
  std::optional<Position> end;
  std::string command;
  bool exact = false;  // the command text is exactly what the screen shows
  std::optional<int32_t> exit_code;
  std::optional<uint64_t> started_at;
  std::optional<uint64_t> finished_at;
  std::optional<std::string> cwd;
  static constexpr auto fields =
      std::tuple{&Block::id,           &Block::prompt,    &Block::command_start,
                 &Block::output_start, &Block::end,       &Block::command,
                 &Block::exact,        &Block::exit_code, &Block::started_at,
                 &Block::finished_at,  &Block::cwd};
  friend bool operator==(const Block&, const Block&) = default;
};

struct Notification {
  uint64_t id = 0;
  std::string title;
  std::string body;
  uint64_t time = 0;
  NoticeSource source;
  bool read = false;
  static constexpr auto fields =
      std::tuple{&Notification::id,   &Notification::title,  &Notification::body,
                 &Notification::time, &Notification::source, &Notification::read};
  friend bool operator==(const Notification&, const Notification&) = default;
};

namespace placement_kind {
// Drawn at a grid position.
struct Normal {
  uint64_t line = 0;  // of the top-left cell
  uint16_t column = 0;
  bool alternate = false;  // placed on the alternate screen
  uint16_t x_offset = 0;   // pixels inside that cell
  uint16_t y_offset = 0;
  uint32_t width = 0;  // drawn size in pixels
  uint32_t height = 0;
  uint16_t cell_width = 0;  // cell size in pixels
  uint16_t cell_height = 0;
  static constexpr auto fields = std::tuple{
      &Normal::line,  &Normal::column, &Normal::alternate,  &Normal::x_offset,   &Normal::y_offset,
      &Normal::width, &Normal::height, &Normal::cell_width, &Normal::cell_height};
  friend bool operator==(const Normal&, const Normal&) = default;
};
// Shown only where placeholder cells refer to it.
struct Virtual {
  uint16_t columns = 0;
  uint16_t rows = 0;
  static constexpr auto fields = std::tuple{&Virtual::columns, &Virtual::rows};
  friend bool operator==(const Virtual&, const Virtual&) = default;
};
}  // namespace placement_kind
using PlacementKind = std::variant<placement_kind::Normal, placement_kind::Virtual>;

// The part of an image shown, in pixels.
struct SourceRect {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  static constexpr auto fields =
      std::tuple{&SourceRect::x, &SourceRect::y, &SourceRect::width, &SourceRect::height};
  friend bool operator==(const SourceRect&, const SourceRect&) = default;
};

struct ImagePlacement {
  uint64_t image_key = 0;
  uint32_t image_id = 0;      // 0: none
  uint32_t placement_id = 0;  // 0: none
  PlacementKind kind;
  SourceRect source;
  int32_t z = 0;
  static constexpr auto fields = std::tuple{
      &ImagePlacement::image_key, &ImagePlacement::image_id, &ImagePlacement::placement_id,
      &ImagePlacement::kind,      &ImagePlacement::source,   &ImagePlacement::z};
  friend bool operator==(const ImagePlacement&, const ImagePlacement&) = default;
};

struct TriggerHit {
  uint64_t line = 0;
  uint16_t first = 0;
  uint16_t last = 0;
  TriggerTint tint = TriggerTint::Danger;
  std::string text;
  static constexpr auto fields =
      std::tuple{&TriggerHit::line, &TriggerHit::first, &TriggerHit::last, &TriggerHit::tint,
                 &TriggerHit::text};
  friend bool operator==(const TriggerHit&, const TriggerHit&) = default;
};

// An empty label means the block's label was removed.
struct BlockLabel {
  uint64_t block = 0;
  std::string label;
  static constexpr auto fields = std::tuple{&BlockLabel::block, &BlockLabel::label};
  friend bool operator==(const BlockLabel&, const BlockLabel&) = default;
};

// One byte that only 0 and 1 may take; any other refuses the frame as a bad
// bool would.
enum class ClipboardTarget : uint8_t { Clipboard = 0, Primary = 1 };

enum class LegacyState : uint8_t { Working, Blocked, Done };
constexpr uint32_t wire_variant_count(LegacyState) {
  return 3;
}

struct StatusLine {
  std::optional<std::string> id;  // none for a guessed status
  core::StatusSummary summary;
  static constexpr auto fields = std::tuple{&StatusLine::id, &StatusLine::summary};
  friend bool operator==(const StatusLine&, const StatusLine&) = default;
};

struct CommandProblems {
  uint64_t block = 0;
  std::optional<std::string> command;
  std::optional<std::string> cwd;
  std::optional<std::string> host_cwd;
  std::optional<uint64_t> started_at;
  bool running = false;
  std::optional<int32_t> exit_code;
  uint64_t scan_line = 0;  // output is searched for problems from this line
  bool any_output = false;
  std::vector<core::Problem> problems;
  uint64_t more = 0;  // found and not kept
  static constexpr auto fields = std::tuple{
      &CommandProblems::block,     &CommandProblems::command,    &CommandProblems::cwd,
      &CommandProblems::host_cwd,  &CommandProblems::started_at, &CommandProblems::running,
      &CommandProblems::exit_code, &CommandProblems::scan_line,  &CommandProblems::any_output,
      &CommandProblems::problems,  &CommandProblems::more};
  friend bool operator==(const CommandProblems&, const CommandProblems&) = default;
};

struct TmuxLayoutView;
namespace tmux_layout {
struct Pane {
  uint32_t pane = 0;
  std::optional<uint64_t> session;  // the SessionId serving it, once it has one
  std::string command;
  uint16_t width = 0;
  uint16_t height = 0;
  static constexpr auto fields =
      std::tuple{&Pane::pane, &Pane::session, &Pane::command, &Pane::width, &Pane::height};
  friend bool operator==(const Pane&, const Pane&) = default;
};
struct Split {
  bool horizontal = false;               // true: side by side, false: stacked
  std::vector<TmuxLayoutView> children;  // in tmux's order
  uint16_t width = 0;
  uint16_t height = 0;
  static constexpr auto fields =
      std::tuple{&Split::horizontal, &Split::children, &Split::width, &Split::height};
  friend bool operator==(const Split&, const Split&) = default;
};
}  // namespace tmux_layout

struct TmuxLayoutView {
  std::variant<tmux_layout::Pane, tmux_layout::Split> node;
  static constexpr auto fields =
      std::tuple{codec::via<codec::Nested<std::variant<tmux_layout::Pane, tmux_layout::Split>>>(
          &TmuxLayoutView::node)};
  friend bool operator==(const TmuxLayoutView&, const TmuxLayoutView&) = default;
};

struct TmuxWindowView {
  uint32_t id = 0;  // the tmux window number
  std::string name;
  TmuxLayoutView layout;
  std::optional<uint32_t> active_pane;
  static constexpr auto fields = std::tuple{&TmuxWindowView::id, &TmuxWindowView::name,
                                            &TmuxWindowView::layout, &TmuxWindowView::active_pane};
  friend bool operator==(const TmuxWindowView&, const TmuxWindowView&) = default;
};

struct TmuxView {
  std::string session;
  std::vector<TmuxWindowView> windows;
  std::optional<uint32_t> active_window;
  static constexpr auto fields =
      std::tuple{&TmuxView::session, &TmuxView::windows, &TmuxView::active_window};
  friend bool operator==(const TmuxView&, const TmuxView&) = default;
};

}  // namespace marlinth::ipc::session

namespace marlinth::ipc::codec {

template <>
struct Wire<session::ClipboardTarget> {
  static void encode(BodyEncoder& out, session::ClipboardTarget target) {
    out.encode_u8(static_cast<uint8_t>(target));
  }
  [[nodiscard]] static Decoded<session::ClipboardTarget> decode(BodyDecoder& in) {
    return map_value(in.decode_bool(), [](bool primary) {
      return primary ? session::ClipboardTarget::Primary : session::ClipboardTarget::Clipboard;
    });
  }
};

}  // namespace marlinth::ipc::codec
