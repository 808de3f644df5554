// Views of the buffer with folded output skipped: the cases that pin down
// headers, the ends of the buffer and the counts, and a large scroll over
// many folds.

#include <gtest/gtest.h>

#include <numeric>

#include "session/fold_view.hpp"
#include "support/case_name.hpp"

namespace marlinth::session {
namespace {

using Lines = std::vector<uint64_t>;
using Folds = std::vector<core::LineRange>;

// Both ends count, so run(90, 99) is ten lines. `from` must not exceed `to`, since the unsigned
// subtraction would wrap.
Lines run(uint64_t from, uint64_t to) {  // [from, to]
  Lines lines(to - from + 1);
  std::iota(lines.begin(), lines.end(), from);
  return lines;
}

Lines joined(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One call of visible_lines and its result. `first` and `last` are the buffer's oldest and newest
// line, both included, while a fold's end is excluded: {10, 20} hides 10 to 19 and leaves 9 as its
// header.
struct ViewCase {
  std::string name;
  Folds folds;
  bool from_top;
  uint64_t top;
  uint16_t rows;
  uint64_t first;
  uint64_t last;
  FoldedView expected;
};

void PrintTo(const ViewCase& c, std::ostream* out) {
  *out << c.name;
}

class VisibleLines : public ::testing::TestWithParam<ViewCase> {};

// The expected values are the top line (empty when the view sits at the end), the lines shown, how
// far the view can scroll, and how many visible lines lie below it. With {10, 20} folded, 90 of
// 100 lines are visible, so ten rows can scroll 80; a top of 15 moves to header 9, the tenth
// visible line, which leaves 80 - 9 = 71 below.
TEST_P(VisibleLines, ShowTheRightBufferLines) {
  const ViewCase& c = GetParam();
  EXPECT_EQ(visible_lines(c.folds, c.from_top, c.top, c.rows, c.first, c.last), c.expected);
}

// When the buffer has too few lines, the view is filled with line numbers past `last`: with {2, 4}
// folded and 4 the last line, six rows show 0, 1, 4 and then 5, 6, 7.
INSTANTIATE_TEST_SUITE_P(
    Folds, VisibleLines,
    ::testing::Values(
        ViewCase{"pinned", {}, false, 0, 10, 0, 99, {std::nullopt, run(90, 99), 90, 0}},
        ViewCase{"from_a_top_that_reaches_the_end",
                 {},
                 true,
                 95,
                 10,
                 0,
                 99,
                 {std::nullopt, run(90, 99), 90, 0}},
        ViewCase{"from_the_top_exactly_at_the_end",
                 {},
                 true,
                 90,
                 10,
                 0,
                 99,
                 {std::nullopt, run(90, 99), 90, 0}},
        ViewCase{"from_the_middle", {}, true, 50, 10, 0, 99, {50, run(50, 59), 90, 40}},
        ViewCase{"a_top_inside_a_fold_shows_its_header",
                 {{10, 20}},
                 true,
                 15,
                 10,
                 0,
                 99,
                 {9, joined({9}, run(20, 28)), 80, 71}},
        ViewCase{"a_fold_at_line_0_has_no_header",
                 {{0, 5}},
                 true,
                 2,
                 10,
                 0,
                 99,
                 {5, run(5, 14), 85, 85}},
        ViewCase{"no_rows_are_one_row", {}, true, 50, 0, 0, 99, {50, {50}, 99, 49}},
        ViewCase{"fewer_lines_than_rows",
                 {{2, 4}},
                 false,
                 0,
                 6,
                 0,
                 4,
                 {std::nullopt, {0, 1, 4, 5, 6, 7}, 0, 0}},
        ViewCase{"pinned_skips_folds",
                 {{95, 98}},
                 false,
                 0,
                 5,
                 0,
                 99,
                 {std::nullopt, {92, 93, 94, 98, 99}, 92, 0}},
        ViewCase{
            "lines_above_first_never_show", {}, true, 0, 3, 40, 99, {40, {40, 41, 42}, 57, 57}}),
    test_support::CaseName());

TEST(ScrollFolded, UpByOneFromBelowAFoldLandsOnItsHeader) {
  const Folds folds{{10, 20}};
  EXPECT_EQ(scroll_folded_up(folds, 20, 1, 5, 0, 99), std::optional<uint64_t>(9));
  // Without a header above the oldest line the fold cannot be crossed.
  EXPECT_EQ(scroll_folded_up(folds, 25, 30, 5, 10, 99), std::optional<uint64_t>(20));
}

// The second argument is the distance from the bottom in visible lines, and the result is the top
// line there. An empty result means the view is at the end.
TEST(ScrollFolded, DownCountsVisibleLinesFromTheBottom) {
  const Folds folds{{10, 20}};
  EXPECT_EQ(scroll_folded_down(folds, 0, 10, 0, 99), std::nullopt);
  // 90 visible lines, 10 rows: 80 is as far as a view can go.
  EXPECT_EQ(scroll_folded_down(folds, 80, 10, 0, 99), std::optional<uint64_t>(0));
  // A distance past the limit stops at the oldest line.
  EXPECT_EQ(scroll_folded_down(folds, 1000, 10, 0, 99), std::optional<uint64_t>(0));
  EXPECT_EQ(scroll_folded_down(folds, 5, 10, 0, 99), std::optional<uint64_t>(85));
  EXPECT_EQ(scroll_folded_down({}, 5, 10, 0, 5), std::nullopt);  // everything fits
}

// Ten thousand folds over a million lines: a scroll across all of them
// crosses runs, not lines, and lands where counting lines one by one would.
TEST(ScrollFolded, CrossesManyFoldsByTheirRuns) {
  Folds folds;
  for (uint64_t start = 100; start + 50 < 1'000'000; start += 100)
    folds.push_back({start, start + 50});
  const uint64_t last = 999'999;
  const uint64_t visible = 1'000'000 - 50 * folds.size();
  EXPECT_EQ(visible_lines(folds, false, 0, 24, 0, last).scrollable, visible - 24);
  EXPECT_EQ(scroll_folded_down(folds, visible - 24, 24, 0, last), std::optional<uint64_t>(0));
  const auto middle = scroll_folded_down(folds, 250, 24, 0, last);
  ASSERT_TRUE(middle);
  // The way back: the line found for a distance of 250 must give a view with exactly 250 visible
  // lines below it.
  const FoldedView view = visible_lines(folds, true, *middle, 24, 0, last);
  EXPECT_EQ(view.below, 250u);
  for (uint64_t line : view.lines)
    for (const auto& fold : folds) ASSERT_FALSE(line >= fold.start && line < fold.end) << line;
}

}  // namespace
}  // namespace marlinth::session
