#pragma once
// The instant-replay ring: recent screens of a session, kept within a memory
// budget and rebuilt on demand.
//
// Frames are screen updates built against the ring's own `UpdateState` (taken
// from the turn's `SharedUpdates`, so rows found for clients are not sought
// again when the ring last got the same screen they did), with
// rows packed (one character per cell, style runs, marks only where present).
// A keyframe holds a complete screen and starts a segment; at most
// `kMaxFramesBetweenKeyframes` changed-rows frames follow it. Trimming removes
// whole segments from the front, so every frame held can be rebuilt, and never
// the newest segment, even over budget. Frame times are milliseconds since the
// Unix epoch and never decrease: a wall clock stepping back is held at the
// newest frame's time, so seeking by time stays a binary search.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/term_size.hpp"
#include "core/screen.hpp"
#include "core/screen_update.hpp"

namespace marlinth::core {

inline constexpr uint64_t kDefaultReplayBudget = 16 * 1024 * 1024;
inline constexpr uint64_t kMaxFramesBetweenKeyframes = 120;

struct StyleRun {
  uint16_t count = 0;
  CellColor fg;
  CellColor bg;
  std::optional<CellColor> underline_color;
  uint16_t attrs = 0;
  friend bool operator==(const StyleRun&, const StyleRun&) = default;
};

struct WidthMark {
  uint16_t column = 0;
  CellWidth width = CellWidth::Normal;
  friend bool operator==(const WidthMark&, const WidthMark&) = default;
};

struct ExtraMark {
  uint16_t column = 0;
  std::vector<char32_t> zero_width;
  std::optional<Hyperlink> link;
  friend bool operator==(const ExtraMark&, const ExtraMark&) = default;
};

struct PackedRow {
  std::string text;  // one UTF-8 character per cell, spacers included
  std::vector<StyleRun> runs;
  std::vector<WidthMark> widths;  // cells whose width is not Normal
  std::vector<ExtraMark> extras;  // cells with an extra
  bool wrapped = false;
  friend bool operator==(const PackedRow&, const PackedRow&) = default;
};

struct PackedRowAt {
  uint16_t index = 0;
  PackedRow row;
  friend bool operator==(const PackedRowAt&, const PackedRowAt&) = default;
};

struct ReplayFrame {
  std::vector<PackedRowAt> rows;
  std::vector<ColorChange> colors;
  std::optional<std::string> title;
  ScreenCursor cursor;
  uint64_t time = 0;  // ms since the Unix epoch
  base::TermSize size;
  uint64_t top_line = 0;
  uint32_t history = 0;
  uint32_t scroll_offset = 0;
  uint64_t bytes = 0;  // counted size
  int32_t scroll = 0;
  uint32_t modes = 0;
  bool keyframe = false;
  friend bool operator==(const ReplayFrame&, const ReplayFrame&) = default;
};

struct ReplayRing {
  std::deque<ReplayFrame> frames;  // oldest first
  UpdateState last;
  uint64_t dropped = 0;                    // frames trimmed from the front since the ring was made
  uint64_t budget = kDefaultReplayBudget;  // bytes; 0 = recording off
  uint64_t bytes = 0;
  uint64_t since_keyframe = 0;
};

// Where a client is in the recording (wire order).
struct ReplayInfo {
  std::optional<uint64_t> at_time;
  uint32_t position = 0;
  uint32_t count = 0;
  std::optional<uint64_t> first_time;
  std::optional<uint64_t> last_time;
  std::optional<uint64_t> previous_time;
  std::optional<uint64_t> next_time;
  friend bool operator==(const ReplayInfo&, const ReplayInfo&) = default;
};

// Whether a frame of `updates`' screen was added.
bool replay_push(ReplayRing& ring, SharedUpdates& updates, uint64_t time_ms);
void replay_set_budget(ReplayRing& ring, uint64_t budget);
void replay_trim(ReplayRing& ring);
std::optional<Screen> replay_screen(const ReplayRing& ring, size_t position);
std::optional<size_t> replay_find(const ReplayRing& ring, uint64_t time_ms);
std::optional<size_t> replay_index(const ReplayRing& ring, uint64_t frame_number);
ReplayInfo replay_info(const ReplayRing& ring, std::optional<size_t> position);
std::optional<std::string> replay_title(const ReplayRing& ring);
std::vector<ReplayFrame> replay_clone(const ReplayRing& ring);

PackedRow pack_row(const Row& row);
Row unpack_row(const PackedRow& packed);
Screen replay_apply(const std::optional<Screen>& previous, const ReplayFrame& frame);
// The frame's counted size in bytes: an estimate of its memory without
// walking allocations.
uint64_t frame_bytes(const ReplayFrame& frame);

}  // namespace marlinth::core
