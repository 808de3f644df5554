// One tmux notification line outside a reply block, turned into a
// `ControlLine`. Pane output is matched on the raw bytes (it is not text);
// every other line is read as text with ill-formed UTF-8 replaced. The
// notifications are a table from the first word to a small reader.

#include <algorithm>
#include <array>

#include "base/utf8.hpp"
#include "session/tmux/tmux_lines.hpp"

namespace marlinth::session::tmux::detail {
namespace {

constexpr std::string_view kOutputPrefix = "%output ";
constexpr std::string_view kExtendedOutputPrefix = "%extended-output ";
constexpr std::string_view kSubscriptionPrefix = "%subscription-changed ";
constexpr std::string_view kValueSeparator = " : ";

// A line cut on single spaces into the first word, the second word and the
// rest (which keeps its spaces); absent parts are none.
struct NotificationWords {
  std::string_view first;
  std::optional<std::string_view> second;
  std::optional<std::string_view> rest;
};

// The parts are views into `text`, which must outlive them. "%window-renamed @1 my shell" gives
// "@1" as second and "my shell" as rest; with no space at all, `substr(0, npos)` makes the whole
// text the first word.
NotificationWords notification_words(std::string_view text) {
  NotificationWords words;
  size_t space = text.find(' ');
  words.first = text.substr(0, space);
  if (space == std::string_view::npos) return words;
  text.remove_prefix(space + 1);
  space = text.find(' ');
  words.second = text.substr(0, space);
  if (space != std::string_view::npos) words.rest = text.substr(space + 1);
  return words;
}

std::optional<uint32_t> window_of(const std::optional<std::string_view>& word) {
  return word ? parse_tmux_id(*word, '@') : std::nullopt;
}

using NotificationReader = std::optional<ControlLine> (*)(const NotificationWords&);

std::optional<ControlLine> read_exit(const NotificationWords&) {
  return control_line::Exit{};
}

std::optional<ControlLine> read_window_add(const NotificationWords& words) {
  const auto window = window_of(words.second);
  if (!window) return std::nullopt;
  return control_line::WindowAdd{*window};
}

std::optional<ControlLine> read_window_close(const NotificationWords& words) {
  const auto window = window_of(words.second);
  if (!window) return std::nullopt;
  return control_line::WindowClose{*window};
}

std::optional<ControlLine> read_window_renamed(const NotificationWords& words) {
  const auto window = window_of(words.second);
  if (!window) return std::nullopt;
  // A missing name becomes an empty one, so the rename is still reported.
  return control_line::WindowRenamed{*window, std::string(words.rest.value_or(""))};
}

// Needs both a window and a layout. Only the part up to the next space is kept; when there is
// none, `find` gives npos and `substr` takes everything.
std::optional<ControlLine> read_layout_change(const NotificationWords& words) {
  const auto window = window_of(words.second);
  if (!window || !words.rest) return std::nullopt;
  return control_line::LayoutChange{*window,
                                    std::string(words.rest->substr(0, words.rest->find(' ')))};
}

std::optional<ControlLine> read_session_changed(const NotificationWords& words) {
  // The second word is passed over unchecked; the name is everything after it, spaces included, or
  // empty.
  return control_line::SessionChanged{std::string(words.rest.value_or(""))};
}

std::optional<ControlLine> read_session_window_changed(const NotificationWords& words) {
  // The window is looked for in the rest, not in the second word, which is ignored. It must stand
  // there alone: "@2 x" is not an id and drops the line.
  const auto window = window_of(words.rest);
  if (!window) return std::nullopt;
  return control_line::SessionWindowChanged{*window};
}

std::optional<ControlLine> read_window_pane_changed(const NotificationWords& words) {
  const auto window = window_of(words.second);
  const auto pane = words.rest ? parse_tmux_id(*words.rest, '%') : std::nullopt;
  if (!window || !pane) return std::nullopt;
  return control_line::WindowPaneChanged{*window, *pane};
}

struct NotificationRow {
  std::string_view word;
  NotificationReader read;
};

// Words are compared whole, and one that is not listed makes `parse_notification` return none.
// Pane output and subscriptions are absent because they are taken by prefix before the lookup.
// Both close words share a reader, so the result does not tell them apart.
constexpr std::array kNotificationRows{
    NotificationRow{"%exit", read_exit},
    NotificationRow{"%window-add", read_window_add},
    NotificationRow{"%window-close", read_window_close},
    NotificationRow{"%unlinked-window-close", read_window_close},
    NotificationRow{"%window-renamed", read_window_renamed},
    NotificationRow{"%layout-change", read_layout_change},
    NotificationRow{"%session-changed", read_session_changed},
    NotificationRow{"%session-window-changed", read_session_window_changed},
    NotificationRow{"%window-pane-changed", read_window_pane_changed},
};

// Relies on the caller having matched the prefix. The data starts right after the one space behind
// the pane and may be empty or hold more spaces: "%output %3 a b" gives pane 3 and "a b".
std::optional<ControlLine> read_pane_output(std::string_view line) {
  const std::string_view rest = line.substr(kOutputPrefix.size());
  const size_t space = rest.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const auto pane = parse_tmux_id(rest.substr(0, space), '%');
  if (!pane) return std::nullopt;
  return control_line::Output{*pane, unescape_tmux_output(rest.substr(space + 1))};
}

// "%extended-output %PANE AGE ... : DATA": the fields between the pane and
// the separator are skipped.
std::optional<ControlLine> read_extended_pane_output(std::string_view line) {
  const std::string_view rest = line.substr(kExtendedOutputPrefix.size());
  const size_t space = rest.find(' ');
  if (space == std::string_view::npos || rest.size() - space - 1 < 3) return std::nullopt;
  // The search starts behind the space that ended the pane, so "%3 : x" has no separator and is
  // dropped. "%3 0 : a : b" gives "a : b": the first match splits, later ones are data.
  const size_t separator = rest.find(kValueSeparator, space + 1);
  const auto pane = parse_tmux_id(rest.substr(0, space), '%');
  if (separator == std::string_view::npos || !pane) return std::nullopt;
  return control_line::Output{
      *pane, unescape_tmux_output(rest.substr(separator + kValueSeparator.size()))};
}

// "%subscription-changed NAME $SESSION @WINDOW INDEX %PANE : VALUE".
std::optional<ControlLine> read_subscription(std::string_view text) {
  const std::string_view rest = text.substr(kSubscriptionPrefix.size());
  const size_t separator = rest.find(kValueSeparator);
  if (separator == std::string_view::npos) return std::nullopt;
  // NAME, then session, window and window index (skipped), then the pane.
  auto words = split_tmux_fields(rest.substr(0, separator), ' ', 6);
  control_line::SubscriptionChanged changed;
  changed.name = std::string(words[0]);
  // The limit of six fields keeps anything after the pane out of `words[4]`. A missing or
  // unreadable pane leaves `pane` none, and the change is still reported.
  if (words.size() >= 5) changed.pane = parse_tmux_id(words[4], '%');
  changed.value = std::string(rest.substr(separator + kValueSeparator.size()));
  return changed;
}

}  // namespace

// Pane output has to be tried on the raw line first: replacing ill-formed UTF-8 would alter a
// program's bytes, and a character cut between two notifications would be lost.
std::optional<ControlLine> parse_notification(std::string_view line) {
  if (line.starts_with(kOutputPrefix)) return read_pane_output(line);
  if (line.starts_with(kExtendedOutputPrefix)) return read_extended_pane_output(line);
  const std::string text = base::utf8_lossy(line);
  if (text.starts_with(kSubscriptionPrefix)) return read_subscription(text);
  // `words` points into the local `text`, so the readers copy what they keep into strings before
  // this function returns.
  const NotificationWords words = notification_words(text);
  const auto* row = std::ranges::find(kNotificationRows, words.first, &NotificationRow::word);
  if (row == kNotificationRows.end()) return std::nullopt;
  return row->read(words);
}

}  // namespace marlinth::session::tmux::detail
