#include <fmt/format.h>
#include <gtest/gtest.h>

#include <vector>

#include "core/screen_update.hpp"
#include "screen_builders.hpp"
#include "support/case_name.hpp"

namespace marlinth::core {
namespace {

using test_support::PrintTo;
using testing::text_row;
using testing::text_screen;

ScreenRef stamped(Screen screen, std::vector<uint64_t> stamps) {
  return std::make_shared<const SharedScreen>(SharedScreen{std::move(screen), std::move(stamps)});
}

std::vector<uint16_t> sent_rows(const ScreenUpdate& u) {
  std::vector<uint16_t> out;
  for (const auto& row : u.rows) out.push_back(row.index);
  return out;
}

// Every row of the second screen differs from the first one's, so the rows
// sent show which were compared: stamps alone decide.
struct StampCase {
  const char* name;
  std::vector<uint64_t> before;
  std::vector<uint64_t> after;
  uint64_t lines_scrolled;
  std::vector<uint16_t> sent;
};

class StampedDiff : public ::testing::TestWithParam<StampCase> {};

TEST_P(StampedDiff, RowsWithTheSameStampAreNotCompared) {
  const StampCase& c = GetParam();
  UpdateState state;
  screen_update(state, stamped(text_screen({"a", "b", "c"}, 4, 100), c.before));
  const ScreenUpdate u = screen_update(
      state, stamped(text_screen({"x", "y", "z"}, 4, 100 + c.lines_scrolled), c.after));
  ASSERT_TRUE(u.base.has_value());
  EXPECT_EQ(u.scroll, static_cast<int32_t>(c.lines_scrolled));
  EXPECT_EQ(sent_rows(u), c.sent);
}

const StampCase kStampCases[] = {
    {"without_stamps_every_row_is_compared", {}, {}, 0, {0, 1, 2}},
    {"previous_without_stamps", {}, {1, 2, 3}, 0, {0, 1, 2}},
    {"equal_stamps_are_trusted", {1, 2, 3}, {1, 2, 3}, 0, {}},
    {"a_new_stamp_is_compared", {1, 2, 3}, {1, 9, 3}, 0, {1}},
    {"zero_promises_nothing", {0, 0, 0}, {0, 0, 0}, 0, {0, 1, 2}},
    {"stamps_follow_the_scroll", {1, 2, 3}, {2, 3, 9}, 1, {2}},
    {"a_stamp_from_another_row_is_compared", {1, 2, 3}, {2, 3, 1}, 0, {0, 1, 2}},
    {"a_blank_row_coming_in_is_compared", {1, 2, 3}, {2, 3, 3}, 1, {2}},
};

INSTANTIATE_TEST_SUITE_P(Stamps, StampedDiff, ::testing::ValuesIn(kStampCases),
                         test_support::CaseName());

// Consumers that last got the same screen share one diff, each numbered as
// its own; one behind, one that forgot and one new get their own.
TEST(SharedUpdates, EveryConsumerGetsWhatItWouldHaveAlone) {
  struct Consumer {
    const char* name;
    int every;       // takes an update every this many steps
    int forgets_at;  // -1: never
    UpdateState shared, alone;
  };
  std::vector<Consumer> consumers = {
      {"every step", 1, -1, {}, {}},
      {"every third step", 3, -1, {}, {}},
      {"forgets", 1, 4, {}, {}},
      {"joins late", 1, -1, {}, {}},
  };
  consumers[3].shared.count = consumers[3].alone.count = 7;  // numbers go on from a reconnect

  Screen screen = text_screen({"l0", "l1", "l2", "l3"}, 6, 10);
  std::vector<uint64_t> stamps = {1, 2, 3, 4};
  uint64_t last_stamp = 4;
  for (int step = 0; step < 12; ++step) {
    // Output scrolls a line, or a row is rewritten in place.
    if (step % 2 == 0) {
      shift_rows(screen.rows, 1, 6);
      screen.rows.back() = text_row(fmt::format("n{}", step), 6);
      ++screen.top_line;
      stamps.erase(stamps.begin());
      stamps.push_back(++last_stamp);
    } else {
      screen.rows[1] = text_row(fmt::format("r{}", step), 6);
      stamps[1] = ++last_stamp;
    }
    SharedUpdates updates(stamped(screen, stamps));
    for (auto& c : consumers) {
      SCOPED_TRACE(std::string(c.name) + ", step " + std::to_string(step));
      if (c.forgets_at == step) {
        forget_last_screen(c.shared);
        forget_last_screen(c.alone);
      }
      if (step % c.every != 0 || (&c == &consumers[3] && step < 5)) continue;
      EXPECT_EQ(updates.update(c.shared), screen_update(c.alone, share_screen(screen)));
      EXPECT_EQ(c.shared.previous, updates.screen());
    }
  }
}

// A consumer that packs rows from the shared screen gets the same update
// without the copies of their cells: the same rows, numbers and wrap flags.
TEST(SharedUpdates, RowsCanLeaveTheirCellsInTheSharedScreen) {
  Screen screen = text_screen({"l0", "l1", "l2"}, 6, 10);
  screen.rows[1].wrapped = true;
  UpdateState copied, left;
  for (const char* step : {"complete", "changed rows"}) {
    SCOPED_TRACE(step);
    SharedUpdates updates(share_screen(screen));
    ScreenUpdate expected = updates.update(copied);
    ScreenUpdate u = updates.update(left, RowCells::Left);
    ASSERT_FALSE(expected.rows.empty());
    for (size_t i = 0; i < u.rows.size(); ++i) {
      EXPECT_TRUE(u.rows[i].cells.empty());
      EXPECT_EQ(expected.rows[i].cells, updates.screen()->screen.rows[u.rows[i].index].cells);
      expected.rows[i].cells.clear();
    }
    EXPECT_EQ(u, expected);
    screen.rows[2] = text_row("r2", 6);
  }
}

}  // namespace
}  // namespace marlinth::core
