// The replay ring driven by random screens, times, budgets and seeks. While
// a frame is kept its rebuilt screen equals the one pushed, counted bytes
// add up and stay within the budget but for the newest segment, frame times
// never go back, and every seek lands on a kept frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <map>

#include "core/replay.hpp"

using namespace marlinth;

namespace {

// Budgets from off through a few frames to unbounded.
constexpr uint64_t kBudgets[] = {0, 1, 300, 4000, 60000, std::numeric_limits<uint64_t>::max()};
constexpr char32_t kChars[] = {U' ', U'a', U'b', U'x', U'\u00e9', U'\u4e2d', U'-', U'#'};

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint64_t u64() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | byte();
    return v;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

core::Screen random_screen(Input& in) {
  const base::TermSize size{static_cast<uint16_t>(1 + in.byte() % 6),
                            static_cast<uint16_t>(1 + in.byte() % 10), 0, 0};
  core::Screen screen = core::blank_screen(size);
  const uint8_t changes = in.byte() % 16;
  for (uint8_t k = 0; k < changes; ++k) {
    core::Cell& cell = screen.rows[in.byte() % size.rows].cells[in.byte() % size.cols];
    cell.ch = kChars[in.byte() % std::size(kChars)];
    cell.fg = core::CellColor::indexed(in.byte());
    cell.attrs = in.byte();
  }
  screen.rows[0].wrapped = in.byte() & 1;
  screen.cursor.row = in.byte() % size.rows;
  screen.cursor.col = in.byte() % size.cols;
  screen.top_line = in.byte();
  screen.history = in.byte();
  screen.modes = in.byte() & 1 ? core::mode::kNoEcho : 0;
  if (in.byte() & 1) screen.title = std::string(in.byte() % 4, 't');
  return screen;
}

// Rebuilding every kept frame after every step would make a run quadratic:
// the newest frame and one picked by the input are rebuilt each time.
void check(const core::ReplayRing& ring, std::map<uint64_t, core::Screen>& pushed, uint8_t pick) {
  uint64_t bytes = 0;
  for (size_t i = 0; i < ring.frames.size(); ++i) {
    bytes += ring.frames[i].bytes;
    if (i > 0 && ring.frames[i].time < ring.frames[i - 1].time) std::abort();
  }
  if (bytes != ring.bytes) std::abort();
  size_t keyframes = 0;
  for (const auto& frame : ring.frames) keyframes += frame.keyframe;
  if (ring.budget == 0 && !ring.frames.empty()) std::abort();
  if (ring.bytes > ring.budget && keyframes > 1) std::abort();
  if (!ring.frames.empty() && !ring.frames.front().keyframe) std::abort();
  pushed.erase(pushed.begin(), pushed.lower_bound(ring.dropped));
  if (pushed.empty()) return;
  auto picked = pushed.begin();
  std::advance(picked, pick % pushed.size());
  for (const auto& [number, screen] : {*picked, *pushed.rbegin()}) {
    const auto rebuilt = core::replay_screen(ring, number - ring.dropped);
    if (!rebuilt || *rebuilt != screen) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  core::ReplayRing ring;
  ring.budget = kBudgets[in.byte() % std::size(kBudgets)];
  std::map<uint64_t, core::Screen> pushed;  // by absolute frame number
  uint64_t time = in.u64();
  while (!in.empty()) {
    switch (in.byte() % 4) {
      case 0: {
        const core::Screen screen = random_screen(in);
        // Mostly forward, sometimes a wall clock stepping back.
        const uint8_t step = in.byte();
        time = step & 0x80 ? time - std::min<uint64_t>(time, step & 0x7f) : time + step;
        const size_t before = ring.frames.size() + ring.dropped;
        core::SharedUpdates updates(core::share_screen(screen));
        if (core::replay_push(ring, updates, time)) {
          if (ring.frames.size() + ring.dropped != before + 1) std::abort();
          pushed[ring.dropped + ring.frames.size() - 1] = screen;
        } else if (ring.budget != 0) {
          // Nothing new: the newest frame already shows these rows.
          if (ring.frames.empty() || pushed.rbegin()->second.rows != screen.rows ||
              pushed.rbegin()->second.cursor != screen.cursor)
            std::abort();
        }
        break;
      }
      case 1:
        core::replay_set_budget(ring, kBudgets[in.byte() % std::size(kBudgets)]);
        if (ring.frames.empty()) pushed.clear();
        break;
      case 2: {
        const uint64_t t = in.byte() & 1 ? in.u64() : time - std::min<uint64_t>(time, in.byte());
        const auto found = core::replay_find(ring, t);
        if (found.has_value() == ring.frames.empty()) std::abort();
        if (found && *found >= ring.frames.size()) std::abort();
        if (found && ring.frames[*found].time > t && *found != 0) std::abort();
        if (found && *found + 1 < ring.frames.size() && ring.frames[*found + 1].time <= t)
          std::abort();
        break;
      }
      default: {
        const auto index = core::replay_index(ring, in.u64() % (ring.dropped + 300));
        if (index.has_value() == ring.frames.empty()) std::abort();
        if (index && *index >= ring.frames.size()) std::abort();
        const auto info = core::replay_info(ring, index);
        if (info.count != ring.frames.size()) std::abort();
        break;
      }
    }
    check(ring, pushed, in.byte());
  }
  return 0;
}
