/*
 * Checks a ring of recorded screens: when a screen becomes a frame, what the frame counts in
 * bytes, how a budget trims old frames and how screens are rebuilt. Screens go in through
 * push_screen, which wraps each one in a new SharedUpdates for replay_push. Reading goes by
 * position in ring.frames; replay_index turns a frame number into a position by taking off
 * ring.dropped. Many tests feed step_screen, whose changing middle row makes consecutive screens
 * differ.
 */
#include "core/replay.hpp"

#include <numeric>

#include <gtest/gtest.h>

#include "screen_builders.hpp"

namespace marlinth::core {
namespace {

using testing::push_screen;
using testing::text_row;
using testing::text_screen;

// A screen that differs in one row from step to step, as output would make it.
Screen step_screen(int step) {
  Screen s = text_screen({"top", "", "bottom"}, 8);
  s.rows[1] = text_row("n" + std::to_string(step), 8);
  return s;
}

// Recounts the frames as a check on the running total in ring.bytes. The uint64_t{0} start sets
// the accumulator's type; a plain 0 would narrow the sum to int.
uint64_t sum_of_frames(const ReplayRing& ring) {
  return std::accumulate(ring.frames.begin(), ring.frames.end(), uint64_t{0},
                         [](uint64_t total, const ReplayFrame& f) { return total + f.bytes; });
}

TEST(Replay, BudgetZeroRecordsNothing) {
  ReplayRing ring;
  EXPECT_EQ(ring.budget, 16777216u);
  replay_set_budget(ring, 0);
  EXPECT_FALSE(push_screen(ring, step_screen(0), 1000));
  EXPECT_TRUE(ring.frames.empty());
  EXPECT_EQ(replay_find(ring, 5), std::nullopt);
  EXPECT_EQ(replay_index(ring, 0), std::nullopt);
  EXPECT_EQ(replay_screen(ring, 0), std::nullopt);
}

TEST(Replay, RecordingAgainAfterStoppingNeverReusesAFrameNumber) {
  ReplayRing ring;
  ASSERT_TRUE(push_screen(ring, step_screen(0), 1000));
  ASSERT_TRUE(push_screen(ring, step_screen(1), 1100));
  // A budget of zero empties the ring but counts both frames as dropped, so the next frame gets
  // number 2 and sits at position 0. replay_screen takes a position, which is why it answers for 0
  // below.
  replay_set_budget(ring, 0);
  EXPECT_EQ(replay_index(ring, 1), std::nullopt);
  replay_set_budget(ring, kDefaultReplayBudget);
  ASSERT_TRUE(push_screen(ring, step_screen(2), 1200));
  EXPECT_EQ(ring.dropped, 2u);
  EXPECT_EQ(replay_index(ring, 2), 0u);
  EXPECT_EQ(replay_screen(ring, 0), step_screen(2));
}

TEST(Replay, SkipsScreensThatShowNothingNew) {
  ReplayRing ring;
  Screen s = step_screen(0);
  EXPECT_TRUE(push_screen(ring, s, 1000));
  EXPECT_FALSE(push_screen(ring, s, 1100));
  s.history = 50;
  s.top_line = 0;
  EXPECT_FALSE(push_screen(ring, s, 1200));
  s.cursor.col = 3;
  EXPECT_TRUE(push_screen(ring, s, 1300));
  EXPECT_EQ(ring.frames.size(), 2u);
}

TEST(Replay, CountsFrameSizes) {
  ReplayRing ring;
  Screen s = text_screen({"abc", "d"}, 3);
  s.title = "ab";
  s.colors = {{CellColor::indexed(4), 1, 2, 3}};
  s.rows[1].cells[1].fg = CellColor::indexed(2);  // a second and third run
  s.rows[1].cells[2].extra = CellExtra{{U'\u0301', U'\u0302'}, Hyperlink{"i", "uri"}};
  s.rows[1].cells[0].width = CellWidth::Wide;
  ASSERT_TRUE(push_screen(ring, s, 1));
  // Row 0 is 125 bytes: 106, one per character and 16 for its single run. Row 1 has three runs, as
  // only its middle cell is coloured, and comes to 253 with its extra's marks and link strings.
  // Adding 136, the title's 2 and the colour's 7 gives 523.
  const uint64_t row0 = 106 + 3 + 16;
  const uint64_t row1 = 106 + 3 + 3 * 16 + 4 + (80 + 2 * 4 + 1 + 3);
  EXPECT_EQ(ring.frames[0].bytes, 136 + 2 + 7 + row0 + row1);
  for (int i = 1; i < 50; ++i) push_screen(ring, step_screen(i), 1 + i);
  EXPECT_EQ(ring.bytes, sum_of_frames(ring));
}

TEST(Replay, KeyframeEvery121Frames) {
  ReplayRing ring;
  // One keyframe, 120 frames that need it, then the next keyframe at 121.
  for (int i = 0; i < 122; ++i) ASSERT_TRUE(push_screen(ring, step_screen(i), 1000 + i));
  for (int i = 0; i < 122; ++i) {
    EXPECT_EQ(ring.frames[i].keyframe, i == 0 || i == 121) << i;
  }
  // Emptying the ring ends the segment too: the next frame has nothing left to build on, so it
  // must be a keyframe itself.
  replay_set_budget(ring, 0);
  replay_set_budget(ring, 1 << 20);
  ASSERT_TRUE(push_screen(ring, step_screen(0), 5000));
  EXPECT_TRUE(ring.frames[0].keyframe);
}

TEST(Replay, TrimsWholeSegmentsAndKeepsTheNewest) {
  ReplayRing ring;
  for (int i = 0; i < 300; ++i) push_screen(ring, step_screen(i), 1000 + 10 * i);
  ASSERT_EQ(ring.frames.size(), 300u);  // segments start at 0, 121 and 242
  const uint64_t newest_segment =
      ring.bytes -
      sum_of_frames(ReplayRing{{ring.frames.begin(), ring.frames.begin() + 242}, {}, 0, 0, 0, 0});
  // Ten spare bytes cannot hold a second segment, so both older ones go whole. A cut inside a
  // segment would leave frames without the keyframe they are rebuilt from.
  replay_set_budget(ring, newest_segment + 10);
  EXPECT_EQ(ring.dropped, 242u);
  EXPECT_EQ(ring.frames.size(), 58u);
  EXPECT_TRUE(ring.frames.front().keyframe);
  EXPECT_EQ(ring.bytes, sum_of_frames(ring));

  replay_set_budget(ring, 1);  // below the newest segment: it stays
  EXPECT_EQ(ring.frames.size(), 58u);
  EXPECT_GT(ring.bytes, ring.budget);

  // With 242 dropped, number 245 is position 3. Number 5 is gone and gives the oldest frame; a
  // number past the end gives the newest, 57.
  EXPECT_EQ(replay_index(ring, ring.dropped + 3), 3u);
  EXPECT_EQ(replay_index(ring, 5), 0u);
  EXPECT_EQ(replay_index(ring, 1u << 30), 57u);
  // Every frame left can still be rebuilt.
  for (size_t i = 0; i < ring.frames.size(); ++i) {
    EXPECT_EQ(replay_screen(ring, i), step_screen(static_cast<int>(242 + i))) << i;
  }
}

TEST(Replay, SeekByTimeAndInfo) {
  ReplayRing ring;
  for (int i = 0; i < 5; ++i) push_screen(ring, step_screen(i), 1000 + 100 * i);
  // The result is the last frame at or before the time, so 1250 finds the one at 1200. A time
  // before the first frame still gives position 0.
  EXPECT_EQ(replay_find(ring, 10), 0u);
  EXPECT_EQ(replay_find(ring, 1000), 0u);
  EXPECT_EQ(replay_find(ring, 1250), 2u);
  EXPECT_EQ(replay_find(ring, 1300), 3u);
  EXPECT_EQ(replay_find(ring, 99999), 4u);

  const ReplayInfo live = replay_info(ring, std::nullopt);
  // In order: time shown, its number, frame count, first and last time, then the neighbours'
  // times. A position past the end, 5 here, reads like no position.
  EXPECT_EQ(live, (ReplayInfo{std::nullopt, 0, 5, 1000, 1400, std::nullopt, std::nullopt}));
  EXPECT_EQ(replay_info(ring, 4), (ReplayInfo{1400, 4, 5, 1000, 1400, 1300, std::nullopt}));
  EXPECT_EQ(replay_info(ring, 0), (ReplayInfo{1000, 0, 5, 1000, 1400, std::nullopt, 1100}));
  EXPECT_EQ(replay_info(ring, 5), live);
  EXPECT_EQ(replay_screen(ring, 5), std::nullopt);
}

TEST(Replay, ClockSteppingBackKeepsTimesInOrder) {
  ReplayRing ring;
  push_screen(ring, step_screen(0), 5000);
  push_screen(ring, step_screen(1), 4000);  // wall clock stepped back
  push_screen(ring, step_screen(2), 6000);
  // The time 4000 is raised to the 5000 before it, which keeps the times sorted for the search. Of
  // two equal times the later frame is found.
  EXPECT_EQ(ring.frames[1].time, 5000u);
  EXPECT_EQ(replay_find(ring, 5000), 1u);
  EXPECT_EQ(replay_find(ring, 5999), 1u);
}

TEST(Replay, RebuildsWideCellsExtrasAndScrolls) {
  ReplayRing ring;
  Screen s = text_screen({"\u4e2d?x", "second", "third"}, 6, 10);
  s.rows[0].cells[0].width = CellWidth::Wide;
  s.rows[0].cells[1].width = CellWidth::Spacer;
  s.rows[0].cells[1].ch = U' ';
  s.rows[0].cells[2].extra = CellExtra{{U'\u0301'}, Hyperlink{"", "https://a"}};
  s.rows[0].cells[2].underline_color = CellColor::rgb(1, 2, 3);
  s.rows[0].cells[2].attrs = attr::kCurlyUnderline;
  s.rows[1].wrapped = true;
  s.title = "title";
  s.cursor = {2, 3, CursorShape::Beam, true, false};
  ASSERT_TRUE(push_screen(ring, s, 1));
  EXPECT_EQ(replay_screen(ring, 0), s);

  Screen scrolled = text_screen({"second", "third", "new"}, 6, 11);
  // The wrap flag moves up with "second". Without it that row would differ after the scroll and
  // the frame would hold two rows.
  scrolled.rows[0].wrapped = true;
  ASSERT_TRUE(push_screen(ring, scrolled, 2));
  EXPECT_EQ(ring.frames[1].scroll, 1);
  EXPECT_EQ(ring.frames[1].rows.size(), 1u);
  EXPECT_EQ(replay_screen(ring, 1), scrolled);
  EXPECT_EQ(replay_title(ring), "title");  // from the older frame: the newest has none
}

TEST(Replay, TitleIsTheNewestOneSet) {
  ReplayRing ring;
  Screen s = step_screen(0);
  s.title = "first";
  push_screen(ring, s, 1);
  s.title = std::nullopt;
  s.rows[0] = text_row("x", 8);
  push_screen(ring, s, 2);
  EXPECT_EQ(replay_title(ring), "first");
  EXPECT_EQ(replay_clone(ring).size(), 2u);
}

TEST(PackRow, RoundTripsAndStoresOneCharacterPerCell) {
  Row row = text_row("ab", 4);
  row.cells[3].ch = 0xD800;  // not a scalar value: kept as U+FFFD, cells still line up
  row.cells[2].ch = 0;
  const PackedRow packed = pack_row(row);
  EXPECT_EQ(packed.runs.size(), 1u);
  EXPECT_EQ(packed.runs[0].count, 4);
  const Row back = unpack_row(packed);
  ASSERT_EQ(back.cells.size(), 4u);
  EXPECT_EQ(back.cells[2].ch, 0u);
  EXPECT_EQ(back.cells[3].ch, 0xFFFDu);
}

// Frames are kept for minutes, so a row of many colours (a full-screen
// program's) keeps no spare room for runs it will never get.
TEST(PackRow, ManyColoursRoundTripWithoutSpareRuns) {
  Row row = text_row("a full-screen program's row of many colours", 80);
  for (size_t c = 0; c < row.cells.size(); ++c) {
    // Three cells share each colour, so 80 cells give indexes 0 to 26: 27 runs, the last only two
    // cells long.
    row.cells[c].fg = CellColor::indexed(static_cast<uint8_t>(c / 3));
  }
  const PackedRow packed = pack_row(row);
  EXPECT_EQ(packed.runs.size(), 27u);
  EXPECT_EQ(packed.runs.capacity(), packed.runs.size());
  EXPECT_EQ(unpack_row(packed), row);
}

}  // namespace
}  // namespace marlinth::core
