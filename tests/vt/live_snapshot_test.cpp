// The live snapshot draws again only the rows whose change stamp moved and
// takes the others from its last screen: step after step it must equal the
// full snapshot, and the rows it drew again must be the ones that changed.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "vt/terminal_support.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::vt {
namespace {

using testing::make_terminal;

struct LiveStep {
  const char* name;
  std::string input;
  std::set<uint16_t> new_stamps;  // rows whose stamp no row had in the last screen
};

TEST(LiveSnapshot, EqualsTheFullSnapshotAndDrawsOnlyChangedRows) {
  const LiveStep steps[] = {
      {"first screen", "one\r\ntwo\r\nthree", {0, 1, 2, 3, 4}},
      {"one row written", "\x1b[2;1HTWO", {1}},
      {"nothing shown changed", "\x1b[31m\x1b[5;5H", {}},
      {"output scrolls two lines", "\x1b[5;1Hfour\r\nfive\r\nsix", {2, 3, 4}},
      {"link and combining mark", "\x1b]8;;https://example.com\x07link\x1b]8;;\x07e\xcc\x81", {4}},
      {"a row beside them changes", "\x1b[1;1H\x1b[2K", {0}},
      {"reverse video", "\x1b[?5h", {0, 1, 2, 3, 4}},
      {"a row under reverse video", "\x1b[3;1Hx", {2}},
      {"alternate screen", "\x1b[?1049hALT", {0, 1, 2, 3, 4}},
      {"back to the normal screen", "\x1b[?1049l", {0, 1, 2, 3, 4}},
      {"reverse video off", "\x1b[?5l", {0, 1, 2, 3, 4}},
      {"insert a line", "\x1b[2;1H\x1b[L", {1}},
  };
  auto t = make_terminal(5, 12);
  std::vector<uint64_t> last;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    FeedOutput out;
    t.feed(step.input, out);
    const core::ScreenRef live = t.live_snapshot(core::mode::kNoEcho);
    core::Screen full = t.snapshot_at(0);
    full.modes |= core::mode::kNoEcho;
    EXPECT_EQ(live->screen, full);
    ASSERT_EQ(live->row_stamps.size(), 5u);
    std::set<uint16_t> fresh;
    for (uint16_t r = 0; r < 5; ++r) {
      EXPECT_NE(live->row_stamps[r], 0u);
      if (std::ranges::find(last, live->row_stamps[r]) == last.end()) fresh.insert(r);
    }
    EXPECT_EQ(fresh, step.new_stamps);
    last = live->row_stamps;
  }
}

TEST(LiveSnapshot, ResizingKeepsItEqualToTheFullSnapshot) {
  auto t = make_terminal(4, 10);
  FeedOutput out;
  t.feed("a long line that wraps\r\nshort", out);
  (void)t.live_snapshot(0);
  for (const base::TermSize size : {base::TermSize{4, 6, 0, 0}, base::TermSize{6, 6, 0, 0},
                                    base::TermSize{3, 20, 0, 0}, base::TermSize{3, 20, 0, 0}}) {
    SCOPED_TRACE(::testing::PrintToString(size.rows) + "x" + ::testing::PrintToString(size.cols));
    t.resize(size, {});
    EXPECT_EQ(t.live_snapshot(0)->screen, t.snapshot_at(0));
  }
}

}  // namespace
}  // namespace marlinth::vt
