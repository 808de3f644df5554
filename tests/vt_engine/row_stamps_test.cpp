// Row change stamps: whatever the program does, a row that keeps its stamp
// holds what the row of that stamp held when it was stamped, and a row it
// changed has lost its stamp. The session host draws again only rows that
// lost theirs, so a change that kept a stamp would never reach a client.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/case_name.hpp"
#include "vt/engine/terminal.hpp"

namespace marlinth::vt::engine {
namespace {

using test_support::PrintTo;

constexpr RowCount kRows{5};
constexpr ColumnCount kCols{10};

struct StampCase {
  const char* name;
  std::function<void(Terminal&)> change;
  std::set<int> changed;  // screen rows that must have lost their stamp
  std::set<int> kept;     // screen rows that must still have one
};

std::function<void(Terminal&)> feed(std::string bytes) {
  return [bytes = std::move(bytes)](Terminal& t) { t.feed(bytes); };
}

std::map<uint64_t, Row> rows_by_stamp(const Terminal& t) {
  std::map<uint64_t, Row> rows;
  for (int r = 0; r < t.rows().value; ++r) rows.emplace(t.grid().row(r).stamp(), t.grid().row(r));
  return rows;
}

class RowStamps : public ::testing::TestWithParam<StampCase> {};

TEST_P(RowStamps, AKeptStampMeansAnUnchangedRow) {
  const StampCase& c = GetParam();
  Terminal t(kRows, kCols);
  t.feed("one\r\ntwo\r\nthree\r\nfour\r\nfive");
  t.stamp_screen_rows();
  const auto before = rows_by_stamp(t);
  ASSERT_EQ(before.size(), static_cast<std::size_t>(kRows.value)) << "every row has its own stamp";
  ASSERT_EQ(before.count(0), 0u);

  c.change(t);
  for (int r = 0; r < t.rows().value; ++r) {
    const Row& row = t.grid().row(r);
    if (c.changed.contains(r)) {
      EXPECT_EQ(row.stamp(), 0u) << "row " << r;
    }
    if (c.kept.contains(r)) {
      EXPECT_NE(row.stamp(), 0u) << "row " << r;
    }
    if (row.stamp() == 0) continue;
    const auto found = before.find(row.stamp());
    ASSERT_NE(found, before.end()) << "row " << r << " has a stamp never handed out";
    EXPECT_EQ(row, found->second) << "row " << r << " changed but kept its stamp";
  }
}

const StampCase kStampCases[] = {
    {"print", feed("\x1b[1;1HX"), {0}, {1, 2, 3, 4}},
    {"erase_line", feed("\x1b[3;1H\x1b[2K"), {2}, {0, 1, 3, 4}},
    {"erase_below", feed("\x1b[4;1H\x1b[J"), {3, 4}, {0, 1, 2}},
    {"erase_above", feed("\x1b[2;2H\x1b[1J"), {0, 1}, {2, 3, 4}},
    {"erase_blank_tail_keeps", feed("\x1b[1;6H\x1b[K"), {}, {0, 1, 2, 3, 4}},
    {"erase_characters", feed("\x1b[2;1H\x1b[2X"), {1}, {0, 2, 3, 4}},
    {"insert_characters", feed("\x1b[2;1H\x1b[2@"), {1}, {0, 2, 3, 4}},
    {"delete_characters", feed("\x1b[2;1H\x1b[P"), {1}, {0, 2, 3, 4}},
    {"output_scrolls", feed("\r\n"), {4}, {0, 1, 2, 3}},
    {"scroll_up", feed("\x1b[2S"), {3, 4}, {0, 1, 2}},
    {"scroll_down", feed("\x1b[T"), {0}, {1, 2, 3, 4}},
    {"insert_line", feed("\x1b[2;1H\x1b[L"), {1}, {0}},
    {"delete_line", feed("\x1b[2;1H\x1b[M"), {4}, {0}},
    {"region_scroll", feed("\x1b[2;4r\x1b[4;1H\n"), {3}, {0, 4}},
    {"reverse_index_at_top", feed("\x1b[1;1H\x1bM"), {0}, {}},
    {"combining_mark", feed("\x1b[1;1Ho\xcc\x81"), {0}, {1, 2, 3, 4}},
    {"wrap_to_next_row", feed("\x1b[3;1H0123456789ab"), {2, 3}, {0, 1}},
    {"alignment_test", feed("\x1b#8"), {0, 1, 2, 3, 4}, {}},
    {"full_reset", feed("\033c"), {0, 1, 2, 3, 4}, {}},
    {"colour_and_cursor_keep", feed("\x1b[31m\x1b[2;3H\x1b[?25l"), {}, {0, 1, 2, 3, 4}},
    {"alternate_screen_and_back_keeps",
     feed("\x1b[?1049hALT\x1b[2J\x1b[?1049l"),
     {},
     {0, 1, 2, 3, 4}},
    {"wider", [](Terminal& t) { t.resize(kRows, kCols + ColumnCount{4}); }, {0, 1, 2, 3, 4}, {}},
    {"narrower_reflows", [](Terminal& t) { t.resize(kRows, ColumnCount{4}); }, {}, {}},
    {"taller", [](Terminal& t) { t.resize(kRows + RowCount{2}, kCols); }, {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Changes, RowStamps, ::testing::ValuesIn(kStampCases),
                         test_support::CaseName());

// A read can end between a character and its marks: a mark added to a cell
// that has some already changes the row too.
TEST(RowStampsShown, AMarkArrivingLaterUnstampsItsRow) {
  Terminal t(kRows, kCols);
  t.feed("e\xcc\x81");
  t.stamp_screen_rows();
  const Row before = t.grid().row(0);
  t.feed("\xcc\xa3");
  ASSERT_NE(t.grid().row(0), before) << "the mark joined the cell";
  EXPECT_EQ(t.grid().row(0).stamp(), 0u);
}

TEST(RowStampsShown, AlternateScreenRowsNeverShareTheNormalOnesStamps) {
  Terminal t(kRows, kCols);
  t.feed("normal");
  t.stamp_screen_rows();
  std::set<uint64_t> normal;
  for (int r = 0; r < t.rows().value; ++r) normal.insert(t.grid().row(r).stamp());
  t.feed("\x1b[?1049h");
  t.stamp_screen_rows();
  for (int r = 0; r < t.rows().value; ++r) {
    EXPECT_NE(t.grid().row(r).stamp(), 0u);
    EXPECT_FALSE(normal.contains(t.grid().row(r).stamp())) << "row " << r;
  }
}

// Reverse video draws every row differently without changing a cell: each
// row of both screens needs a new stamp, however often the mode flips.
TEST(RowStampsShown, ReverseVideoRestampsEveryRow) {
  const char* const flips[] = {"\x1b[?5h", "\x1b[?5h\x1b[?5l\x1b[?5h", "\x1b[?5h\033c"};
  for (const char* flip : flips) {
    SCOPED_TRACE(::testing::PrintToString(std::string(flip)));
    Terminal t(kRows, kCols);
    t.feed("text");
    t.stamp_screen_rows();
    std::set<uint64_t> seen;
    for (int r = 0; r < t.rows().value; ++r) seen.insert(t.grid().row(r).stamp());
    t.feed(flip);
    t.stamp_screen_rows();
    for (int r = 0; r < t.rows().value; ++r) {
      const uint64_t stamp = t.grid().row(r).stamp();
      EXPECT_NE(stamp, 0u);
      EXPECT_FALSE(seen.contains(stamp)) << "row " << r;
    }
  }
  // Flipping there and back between two stampings shows what was shown.
  Terminal t(kRows, kCols);
  t.stamp_screen_rows();
  const uint64_t first = t.grid().row(0).stamp();
  t.feed("\x1b[?5h\x1b[?5l");
  t.stamp_screen_rows();
  EXPECT_EQ(t.grid().row(0).stamp(), first);
}

TEST(RowStampsShown, StampsAreUniqueAcrossTerminals) {
  Terminal a(kRows, kCols);
  Terminal b(kRows, kCols);
  a.stamp_screen_rows();
  b.stamp_screen_rows();
  std::set<uint64_t> stamps;
  for (const Terminal* t : {&a, &b}) {
    for (int r = 0; r < kRows.value; ++r) stamps.insert(t->grid().row(r).stamp());
  }
  EXPECT_EQ(stamps.size(), static_cast<std::size_t>(2 * kRows.value));
}

}  // namespace
}  // namespace marlinth::vt::engine
