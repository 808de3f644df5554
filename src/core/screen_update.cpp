#include "core/screen_update.hpp"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace marlinth::core {
namespace {

bool rows_differ(const Row& a, const Row& b) {
  // Cheap tests before the cell-by-cell comparison.
  if (a.wrapped != b.wrapped || a.cells.size() != b.cells.size()) return true;
  return a.cells != b.cells;
}

void copy_fields(ScreenUpdate& u, const Screen& s) {
  u.size = s.size;
  u.top_line = s.top_line;
  u.history = s.history;
  u.scroll_offset = s.scroll_offset;
  u.cursor = s.cursor;
  u.modes = s.modes;
  u.title = s.title;
  u.colors = s.colors;
}

// Complete, or a changed-rows update with this scroll.
std::optional<int32_t> choose_scroll(const Screen& p, const Screen& next) {
  if (p.size != next.size) return std::nullopt;
  if ((p.modes ^ next.modes) & mode::kAlternateScreen) return std::nullopt;
  if (p.hidden != next.hidden) return 0;
  if (next.top_line >= p.top_line) {
    const auto pos = row_of_line(p, next.top_line);
    if (!pos.visible) return std::nullopt;
    return static_cast<int32_t>(pos.row);
  }
  const auto pos = row_of_line(next, p.top_line);
  if (!pos.visible) return std::nullopt;
  return -static_cast<int32_t>(pos.row);
}

uint64_t stamp_of(const SharedScreen& s, size_t row) {
  return row < s.row_stamps.size() ? s.row_stamps[row] : 0;
}

// Which of `count` rows shows at `row` once they move as `shift_rows` moves
// them; none for a blank row coming in.
std::optional<size_t> shifted_from(size_t count, int32_t scroll, size_t row) {
  // 64 bits: the magnitude of INT32_MIN does not fit in 32.
  const int64_t magnitude = std::llabs(static_cast<int64_t>(scroll));
  const auto n = static_cast<size_t>(std::min<int64_t>(magnitude, static_cast<int64_t>(count)));
  if (scroll >= 0) return row + n < count ? std::optional(row + n) : std::nullopt;
  return row >= n ? std::optional(row - n) : std::nullopt;
}

// The rows of `next` that differ from those of `previous` moved by `scroll`.
// Rows are looked up where they moved from rather than moved, and rows with
// the same stamp are known equal without comparing their cells.
std::vector<uint16_t> changed_rows(const SharedScreen& previous, const SharedScreen& next,
                                   int32_t scroll) {
  const auto& before = previous.screen.rows;
  const auto& after = next.screen.rows;
  const size_t common = std::min(before.size(), after.size());
  std::vector<uint16_t> changed;
  std::optional<Row> blank;
  for (size_t i = 0; i < common; ++i) {
    const auto from = shifted_from(before.size(), scroll, i);
    const uint64_t stamp = stamp_of(next, i);
    if (from && stamp != 0 && stamp == stamp_of(previous, *from)) continue;
    if (!from && !blank) blank = blank_row(next.screen.size.cols);
    if (rows_differ(from ? before[*from] : *blank, after[i]))
      changed.push_back(static_cast<uint16_t>(i));
  }
  return changed;
}

detail::ScreenChanges find_changes(const ScreenRef& previous, const SharedScreen& next) {
  detail::ScreenChanges changes;
  if (previous) changes.scroll = choose_scroll(previous->screen, next.screen);
  if (changes.scroll) changes.rows = changed_rows(*previous, next, *changes.scroll);
  return changes;
}

ScreenUpdate numbered_update(UpdateState& state, const ScreenRef& next,
                             const detail::ScreenChanges& changes, RowCells cells) {
  ScreenUpdate u;
  u.number = ++state.count;
  const Screen& screen = next->screen;
  const auto add_row = [&](size_t i) {
    const Row& row = screen.rows[i];
    u.rows.push_back({static_cast<uint16_t>(i),
                      cells == RowCells::Copied ? row.cells : std::vector<Cell>{}, row.wrapped});
  };
  if (!changes.scroll) {
    u.rows.reserve(screen.rows.size());
    for (size_t i = 0; i < screen.rows.size(); ++i) add_row(i);
  } else {
    u.base = u.number - 1;
    u.scroll = *changes.scroll;
    u.rows.reserve(changes.rows.size());
    for (const uint16_t i : changes.rows) add_row(i);
  }
  copy_fields(u, screen);
  state.previous = next;
  return u;
}

}  // namespace

ScreenRef share_screen(Screen screen) {
  return std::make_shared<const SharedScreen>(SharedScreen{std::move(screen), {}});
}

ScreenUpdate screen_update(UpdateState& state, const ScreenRef& next) {
  return numbered_update(state, next, find_changes(state.previous, *next), RowCells::Copied);
}

void forget_last_screen(UpdateState& state) {
  state.previous.reset();
}

ScreenUpdate SharedUpdates::update(UpdateState& state, RowCells cells) {
  const auto same_base = [&](const auto& found) { return found.first == state.previous; };
  auto it = std::ranges::find_if(found_, same_base);
  if (it == found_.end()) {
    found_.emplace_back(state.previous, find_changes(state.previous, *next_));
    it = std::prev(found_.end());
  }
  return numbered_update(state, next_, it->second, cells);
}

LinePosition row_of_line(const Screen& screen, uint64_t line) {
  if (line < screen.top_line) return {};
  uint64_t r = line - screen.top_line;
  for (const auto& range : screen.hidden) {
    if (range.start <= screen.top_line || range.start > line) continue;
    if (line < range.end) return {};
    // Overlapping ranges would hide more lines than lie between; such a list
    // is malformed and shows nothing reliably.
    if (range.end - range.start > r) return {};
    r -= range.end - range.start;
  }
  if (r >= 65536 || r >= screen.size.rows) return {};
  return {true, static_cast<uint16_t>(r)};
}

void shift_rows(std::vector<Row>& rows, int32_t scroll, uint16_t cols) {
  if (scroll == 0) return;
  // 64 bits: the magnitude of INT32_MIN does not fit in 32.
  const int64_t magnitude = std::llabs(static_cast<int64_t>(scroll));
  const auto n =
      static_cast<size_t>(std::min<int64_t>(magnitude, static_cast<int64_t>(rows.size())));
  if (n == 0) return;
  const Row blank = blank_row(cols);
  if (scroll < 0) {
    rows.erase(rows.end() - static_cast<ptrdiff_t>(n), rows.end());
    rows.insert(rows.begin(), n, blank);
  } else {
    rows.erase(rows.begin(), rows.begin() + static_cast<ptrdiff_t>(n));
    rows.insert(rows.end(), n, blank);
  }
}

std::string_view describe(UpdateError error) {
  switch (error) {
    case UpdateError::MissingBase:
      return "the screen update builds on a screen that isn't shown";
    case UpdateError::RowOutOfRange:
      return "the screen update names a row outside the screen";
  }
  return "unknown screen update error";
}

base::Status apply_update(std::optional<ShownScreen>& shown, const ScreenUpdate& update) {
  // Everything is checked before anything changes, so a refused update leaves
  // the shown screen as it was and the rest can work in place.
  for (const auto& row : update.rows) {
    if (row.index >= update.size.rows) return std::unexpected(UpdateError::RowOutOfRange);
  }
  if (update.base && (!shown || shown->number != *update.base)) {
    return std::unexpected(UpdateError::MissingBase);
  }
  if (update.base) {
    auto& rows = shown->screen.rows;
    shift_rows(rows, update.scroll, update.size.cols);
    // The kept rows are the previous screen's; the update's size rules.
    rows.resize(update.size.rows, blank_row(update.size.cols));
  } else {
    shown = ShownScreen{blank_screen(update.size), 0};
  }
  Screen& screen = shown->screen;
  for (const auto& row : update.rows) {
    screen.rows[row.index].cells = row.cells;
    screen.rows[row.index].wrapped = row.wrapped;
  }
  screen.size = update.size;
  screen.top_line = update.top_line;
  screen.history = update.history;
  screen.scroll_offset = update.scroll_offset;
  screen.cursor = update.cursor;
  screen.modes = update.modes;
  screen.title = update.title;
  screen.colors = update.colors;
  screen.hidden.clear();
  shown->number = update.number;
  return {};
}

}  // namespace marlinth::core
