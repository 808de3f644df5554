#pragma once
// The other records a client's requests carry to a session host: scroll and
// replay targets, points in the terminal's text, theme colours, notification
// sources, triggers and tmux actions. Fields and variants are in wire order;
// every enum's value count is declared beside it so the decoder refuses an
// index beyond its last value.
//
// Lines are absolute line numbers of the terminal (counted from the first
// line it ever had); columns and rows are 0-based.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "ipc/codec/codec.hpp"

namespace marlinth::ipc::session {

namespace scroll_target {
struct Lines {
  int32_t lines = 0;  // up; negative moves down
  static constexpr auto fields = std::tuple{&Lines::lines};
  friend bool operator==(const Lines&, const Lines&) = default;
};
struct Pages {
  int32_t pages = 0;  // up; negative moves down
  static constexpr auto fields = std::tuple{&Pages::pages};
  friend bool operator==(const Pages&, const Pages&) = default;
};
struct Offset {
  uint32_t lines = 0;  // above the live screen
  static constexpr auto fields = std::tuple{&Offset::lines};
  friend bool operator==(const Offset&, const Offset&) = default;
};
MARLINTH_IPC_EMPTY_RECORD(Top);
MARLINTH_IPC_EMPTY_RECORD(Bottom);
struct LineAt {
  uint64_t line = 0;
  uint16_t row = 0;  // the row of the view that shall show it
  static constexpr auto fields = std::tuple{&LineAt::line, &LineAt::row};
  friend bool operator==(const LineAt&, const LineAt&) = default;
};
}  // namespace scroll_target
using ScrollTarget = std::variant<scroll_target::Lines, scroll_target::Pages, scroll_target::Offset,
                                  scroll_target::Top, scroll_target::Bottom, scroll_target::LineAt>;

struct Point {
  uint64_t line = 0;
  uint16_t column = 0;
  static constexpr auto fields = std::tuple{&Point::line, &Point::column};
  friend bool operator==(const Point&, const Point&) = default;
};

namespace replay_target {
MARLINTH_IPC_EMPTY_RECORD(Latest);
struct Time {
  uint64_t time_ms = 0;  // the last frame taken at or before it
  static constexpr auto fields = std::tuple{&Time::time_ms};
  friend bool operator==(const Time&, const Time&) = default;
};
struct Step {
  int32_t frames = 0;  // forward; negative goes back
  static constexpr auto fields = std::tuple{&Step::frames};
  friend bool operator==(const Step&, const Step&) = default;
};
MARLINTH_IPC_EMPTY_RECORD(Live);
struct Frame {
  uint32_t index = 0;  // among the frames kept
  static constexpr auto fields = std::tuple{&Frame::index};
  friend bool operator==(const Frame&, const Frame&) = default;
};
}  // namespace replay_target
using ReplayTarget = std::variant<replay_target::Latest, replay_target::Time, replay_target::Step,
                                  replay_target::Live, replay_target::Frame>;

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  static constexpr auto fields = std::tuple{&Rgb::r, &Rgb::g, &Rgb::b};
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A client's default cursor shape; `Flame` is drawn by the client itself and
// is a block to the terminal.
enum class CursorShape : uint8_t { Block, Underline, Beam, Flame };
constexpr uint32_t wire_variant_count(CursorShape) {
  return 4;
}

struct TermAppearance {
  std::vector<Rgb> palette;  // colour 0 first; 256 for a full palette
  Rgb foreground;
  Rgb background;
  Rgb cursor;
  std::optional<Rgb> bright_foreground;
  std::optional<Rgb> dim_foreground;
  CursorShape cursor_shape = CursorShape::Block;
  std::optional<uint32_t> scrollback;  // lines; none keeps the current length
  static constexpr auto fields =
      std::tuple{&TermAppearance::palette,           &TermAppearance::foreground,
                 &TermAppearance::background,        &TermAppearance::cursor,
                 &TermAppearance::bright_foreground, &TermAppearance::dim_foreground,
                 &TermAppearance::cursor_shape,      &TermAppearance::scrollback};
  friend bool operator==(const TermAppearance&, const TermAppearance&) = default;
};

namespace notice_source {
struct Osc {
  uint16_t osc = 0;  // the number of the program's notification sequence
  static constexpr auto fields = std::tuple{&Osc::osc};
  friend bool operator==(const Osc&, const Osc&) = default;
};
MARLINTH_IPC_EMPTY_RECORD(Other);
MARLINTH_IPC_EMPTY_RECORD(Command);  // the command-line client's notify command
MARLINTH_IPC_EMPTY_RECORD(Trigger);
}  // namespace notice_source
using NoticeSource = std::variant<notice_source::Osc, notice_source::Other, notice_source::Command,
                                  notice_source::Trigger>;

enum class TriggerTint : uint8_t { Danger, Warning, Success, Info };
constexpr uint32_t wire_variant_count(TriggerTint) {
  return 4;
}

// A configured trigger as it travels: the settings entry's fields in its
// order. ipc sits below the settings library, so the entry is mirrored here
// and converted by whoever holds both.
struct Trigger {
  std::string name;
  std::string pattern;
  std::optional<TriggerTint> highlight;
  bool notify = false;
  static constexpr auto fields =
      std::tuple{&Trigger::name, &Trigger::pattern, &Trigger::highlight, &Trigger::notify};
  friend bool operator==(const Trigger&, const Trigger&) = default;
};

namespace tmux_action {
struct ResizeClient {
  uint16_t cols = 0;
  uint16_t rows = 0;
  static constexpr auto fields = std::tuple{&ResizeClient::cols, &ResizeClient::rows};
  friend bool operator==(const ResizeClient&, const ResizeClient&) = default;
};
struct SplitPane {
  uint32_t pane = 0;
  bool horizontal = false;  // true: the new pane goes beside, false: below
  static constexpr auto fields = std::tuple{&SplitPane::pane, &SplitPane::horizontal};
  friend bool operator==(const SplitPane&, const SplitPane&) = default;
};
MARLINTH_IPC_EMPTY_RECORD(NewWindow);
struct KillPane {
  uint32_t pane = 0;
  static constexpr auto fields = std::tuple{&KillPane::pane};
  friend bool operator==(const KillPane&, const KillPane&) = default;
};
struct KillWindow {
  uint32_t window = 0;
  static constexpr auto fields = std::tuple{&KillWindow::window};
  friend bool operator==(const KillWindow&, const KillWindow&) = default;
};
struct FocusPane {
  uint32_t pane = 0;
  static constexpr auto fields = std::tuple{&FocusPane::pane};
  friend bool operator==(const FocusPane&, const FocusPane&) = default;
};
MARLINTH_IPC_EMPTY_RECORD(Detach);
}  // namespace tmux_action
using TmuxAction =
    std::variant<tmux_action::ResizeClient, tmux_action::SplitPane, tmux_action::NewWindow,
                 tmux_action::KillPane, tmux_action::KillWindow, tmux_action::FocusPane,
                 tmux_action::Detach>;

}  // namespace marlinth::ipc::session
