#include "core/replay.hpp"

#include <algorithm>
#include <limits>

#include "base/utf8.hpp"

namespace marlinth::core {
namespace {

// Counted sizes: fixed parts approximate the records' own memory.
constexpr uint64_t kFrameBytes = 136;
constexpr uint64_t kColorChangeBytes = 7;
constexpr uint64_t kRowBytes = 106;
constexpr uint64_t kRunBytes = 16;
constexpr uint64_t kWidthMarkBytes = 4;
constexpr uint64_t kExtraBytes = 80;
constexpr uint64_t kZeroWidthBytes = 4;

uint32_t clamp_u32(uint64_t v) {
  return static_cast<uint32_t>(std::min<uint64_t>(v, std::numeric_limits<uint32_t>::max()));
}

bool same_style(const Cell& a, const Cell& b) {
  return a.fg == b.fg && a.bg == b.bg && a.underline_color == b.underline_color &&
         a.attrs == b.attrs;
}

StyleRun run_of(const Cell& first, uint16_t count) {
  return {count, first.fg, first.bg, first.underline_color, first.attrs};
}

// Whether a changed-rows update shows nothing the newest frame lacks.
bool adds_nothing(const ScreenUpdate& u, const ReplayFrame& newest) {
  return u.base && u.rows.empty() && u.scroll == 0 && u.cursor == newest.cursor &&
         u.modes == newest.modes && u.title == newest.title && u.colors == newest.colors;
}

std::optional<size_t> segment_start(const ReplayRing& ring, size_t i) {
  for (size_t k = i + 1; k-- > 0;) {
    if (ring.frames[k].keyframe) return k;
  }
  return std::nullopt;
}

// `pack_row`, with `runs` as room for the style runs while they are found:
// a frame's rows share it.
PackedRow pack_row_using(const Row& row, std::vector<StyleRun>& runs) {
  PackedRow packed;
  packed.text.reserve(row.cells.size());
  runs.clear();
  // The current run is its first cell and a count, kept out of `runs` until
  // it ends: a count bumped in memory for every cell waits on its own store.
  const Cell* run_start = nullptr;
  uint16_t run_count = 0;
  for (size_t c = 0; c < row.cells.size(); ++c) {
    const Cell& cell = row.cells[c];
    const auto column = static_cast<uint16_t>(c);
    // A non-scalar `ch` is stored as U+FFFD so that one character stays one
    // cell; ASCII, nearly every cell, needs no call.
    if (cell.ch < 0x80) {
      packed.text.push_back(static_cast<char>(cell.ch));
    } else {
      base::append_utf8(packed.text, cell.ch);
    }
    if (run_start != nullptr && run_count < std::numeric_limits<uint16_t>::max() &&
        same_style(*run_start, cell)) {
      ++run_count;
    } else {
      if (run_start != nullptr) runs.push_back(run_of(*run_start, run_count));
      run_start = &cell;
      run_count = 1;
    }
    if (cell.width != CellWidth::Normal) packed.widths.push_back({column, cell.width});
    if (cell.extra) packed.extras.push_back({column, cell.extra->zero_width, cell.extra->link});
  }
  if (run_start != nullptr) runs.push_back(run_of(*run_start, run_count));
  // Frames live for minutes: the slack of a grown vector would be most of a
  // row's memory on a screen of many colours. The runs are found in `runs`
  // and made at their size, in one allocation: grown and then shrunk, they
  // cost such a row several allocations and copies.
  packed.runs.assign(runs.begin(), runs.end());
  packed.wrapped = row.wrapped;
  return packed;
}

}  // namespace

PackedRow pack_row(const Row& row) {
  std::vector<StyleRun> runs;
  return pack_row_using(row, runs);
}

Row unpack_row(const PackedRow& packed) {
  Row row;
  row.cells.reserve(packed.text.size());
  for (size_t pos = 0; pos < packed.text.size();) {
    Cell cell;
    cell.ch = base::next_char(packed.text, pos);
    row.cells.push_back(std::move(cell));
  }
  size_t at = 0;
  for (const auto& run : packed.runs) {
    for (uint16_t k = 0; k < run.count && at < row.cells.size(); ++k, ++at) {
      Cell& cell = row.cells[at];
      cell.fg = run.fg;
      cell.bg = run.bg;
      cell.underline_color = run.underline_color;
      cell.attrs = run.attrs;
    }
  }
  for (const auto& mark : packed.widths) {
    if (mark.column < row.cells.size()) row.cells[mark.column].width = mark.width;
  }
  for (const auto& mark : packed.extras) {
    if (mark.column < row.cells.size()) {
      row.cells[mark.column].extra = CellExtra{mark.zero_width, mark.link};
    }
  }
  row.wrapped = packed.wrapped;
  return row;
}

uint64_t frame_bytes(const ReplayFrame& frame) {
  uint64_t total = kFrameBytes + kColorChangeBytes * frame.colors.size();
  if (frame.title) total += frame.title->size();
  for (const auto& [index, row] : frame.rows) {
    total += kRowBytes + row.text.size() + kRunBytes * row.runs.size() +
             kWidthMarkBytes * row.widths.size();
    for (const auto& extra : row.extras) {
      total += kExtraBytes + kZeroWidthBytes * extra.zero_width.size();
      if (extra.link) total += extra.link->id.size() + extra.link->uri.size();
    }
  }
  return total;
}

bool replay_push(ReplayRing& ring, SharedUpdates& updates, uint64_t time_ms) {
  if (ring.budget == 0) return false;
  if (ring.since_keyframe >= kMaxFramesBetweenKeyframes || ring.frames.empty()) {
    forget_last_screen(ring.last);
  }
  // The rows are packed straight from the shared screen: a copy of their
  // cells would only be packed and thrown away.
  ScreenUpdate u = updates.update(ring.last, RowCells::Left);
  if (!ring.frames.empty() && adds_nothing(u, ring.frames.back())) return false;

  const std::vector<Row>& rows = updates.screen()->screen.rows;
  ReplayFrame frame;
  frame.rows.reserve(u.rows.size());
  std::vector<StyleRun> runs;
  for (const auto& row : u.rows)
    frame.rows.push_back({row.index, pack_row_using(rows[row.index], runs)});
  frame.colors = std::move(u.colors);
  frame.title = std::move(u.title);
  frame.cursor = u.cursor;
  // Held non-decreasing: seeking and recordings rely on frames in time order.
  frame.time = ring.frames.empty() ? time_ms : std::max(time_ms, ring.frames.back().time);
  frame.size = u.size;
  frame.top_line = u.top_line;
  frame.history = u.history;
  frame.scroll_offset = u.scroll_offset;
  frame.scroll = u.scroll;
  frame.modes = u.modes;
  frame.keyframe = !u.base;
  frame.bytes = frame_bytes(frame);

  ring.bytes += frame.bytes;
  ring.since_keyframe = frame.keyframe ? 0 : ring.since_keyframe + 1;
  ring.frames.push_back(std::move(frame));
  replay_trim(ring);
  return true;
}

void replay_set_budget(ReplayRing& ring, uint64_t budget) {
  ring.budget = budget;
  replay_trim(ring);
}

void replay_trim(ReplayRing& ring) {
  if (ring.budget == 0) {
    // Counted as dropped, so that a frame recorded later never takes the
    // number a client still holds for one of these.
    ring.dropped += ring.frames.size();
    ring.frames.clear();
    ring.bytes = 0;
    forget_last_screen(ring.last);
    return;
  }
  while (ring.bytes > ring.budget && !ring.frames.empty()) {
    size_t next_key = 1;
    while (next_key < ring.frames.size() && !ring.frames[next_key].keyframe) ++next_key;
    if (next_key >= ring.frames.size()) break;  // the newest segment stays
    for (size_t k = 0; k < next_key; ++k) {
      ring.bytes -= ring.frames.front().bytes;
      ring.frames.pop_front();
      ++ring.dropped;
    }
  }
}

Screen replay_apply(const std::optional<Screen>& previous, const ReplayFrame& frame) {
  Screen screen;
  if (!previous || frame.keyframe || previous->size != frame.size) {
    screen = blank_screen(frame.size);
  } else {
    screen.rows = previous->rows;
    shift_rows(screen.rows, frame.scroll, previous->size.cols);
  }
  for (const auto& [index, packed] : frame.rows) {
    if (index < screen.rows.size()) screen.rows[index] = unpack_row(packed);
  }
  screen.size = frame.size;
  screen.top_line = frame.top_line;
  screen.history = frame.history;
  screen.scroll_offset = frame.scroll_offset;
  screen.cursor = frame.cursor;
  screen.modes = frame.modes;
  screen.title = frame.title;
  screen.colors = frame.colors;
  return screen;
}

std::optional<Screen> replay_screen(const ReplayRing& ring, size_t position) {
  if (position >= ring.frames.size()) return std::nullopt;
  const auto start = segment_start(ring, position);
  if (!start) return std::nullopt;
  std::optional<Screen> screen;
  for (size_t k = *start; k <= position; ++k) screen = replay_apply(screen, ring.frames[k]);
  return screen;
}

std::optional<size_t> replay_find(const ReplayRing& ring, uint64_t time_ms) {
  if (ring.frames.empty()) return std::nullopt;
  const auto after =
      std::upper_bound(ring.frames.begin(), ring.frames.end(), time_ms,
                       [](uint64_t t, const ReplayFrame& frame) { return t < frame.time; });
  const auto count = static_cast<size_t>(after - ring.frames.begin());
  return count == 0 ? 0 : count - 1;
}

std::optional<size_t> replay_index(const ReplayRing& ring, uint64_t frame_number) {
  if (ring.frames.empty()) return std::nullopt;
  if (frame_number < ring.dropped) return 0;
  return static_cast<size_t>(
      std::min<uint64_t>(ring.frames.size() - 1, frame_number - ring.dropped));
}

ReplayInfo replay_info(const ReplayRing& ring, std::optional<size_t> position) {
  ReplayInfo info;
  const size_t count = ring.frames.size();
  info.count = clamp_u32(count);
  if (count > 0) {
    info.first_time = ring.frames.front().time;
    info.last_time = ring.frames.back().time;
  }
  if (position && *position < count) {
    const size_t p = *position;
    info.at_time = ring.frames[p].time;
    info.position = clamp_u32(p);
    if (p > 0) info.previous_time = ring.frames[p - 1].time;
    if (p + 1 < count) info.next_time = ring.frames[p + 1].time;
  }
  return info;
}

std::optional<std::string> replay_title(const ReplayRing& ring) {
  for (auto it = ring.frames.rbegin(); it != ring.frames.rend(); ++it) {
    if (it->title) return it->title;
  }
  return std::nullopt;
}

std::vector<ReplayFrame> replay_clone(const ReplayRing& ring) {
  return {ring.frames.begin(), ring.frames.end()};
}

}  // namespace marlinth::core
