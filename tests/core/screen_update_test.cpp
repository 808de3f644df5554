/*
 * Checks the updates that carry a screen to a client as changed rows. update_to compares a screen
 * with the last one kept in UpdateState and either builds on it, naming its number as base, or
 * sends a complete screen with no base. apply_update is the other half: it scrolls and patches
 * what is shown. The order matters, because an update fits only a client that shows its base. The
 * last test joins both halves over 400 random steps.
 */
#include "core/screen_update.hpp"

#include <random>

#include <gtest/gtest.h>

#include "screen_builders.hpp"

namespace marlinth::core {
namespace {

using testing::text_row;
using testing::text_screen;
using testing::update_to;

std::vector<uint16_t> indexes(const ScreenUpdate& u) {
  std::vector<uint16_t> out;
  for (const auto& r : u.rows) out.push_back(r.index);
  return out;
}

TEST(ScreenUpdate, IdenticalScreensSendNoRows) {
  UpdateState state;
  Screen s = text_screen({"a", "b"}, 5);
  s.title = "t";
  s.modes = mode::kBracketedPaste;
  s.colors = {{CellColor::indexed(1), 1, 2, 3}};
  const auto first = update_to(state, s);
  EXPECT_EQ(first.number, 1u);
  EXPECT_EQ(first.base, std::nullopt);
  EXPECT_EQ(indexes(first), (std::vector<uint16_t>{0, 1}));
  // Only rows are sent as differences. Title, modes, colours and cursor come in full even when
  // nothing changed, so the receiver need not carry them over.
  const auto second = update_to(state, s);
  EXPECT_EQ(second.number, 2u);
  EXPECT_EQ(second.base, 1u);
  EXPECT_EQ(second.scroll, 0);
  EXPECT_TRUE(second.rows.empty());
  EXPECT_EQ(second.title, "t");
  EXPECT_EQ(second.modes, mode::kBracketedPaste);
  EXPECT_EQ(second.colors, s.colors);
  EXPECT_EQ(second.cursor, s.cursor);
}

TEST(ScreenUpdate, ScrollSendsOnlyExposedRows) {
  UpdateState state;
  update_to(state, text_screen({"0", "1", "2", "3", "4", "5"}, 4, 100));
  // The top line goes from 100 to 103, so old rows 3 to 5 become rows 0 to 2 and only the bottom
  // three are new. Going back to 98 moves old row 0 to row 5. The jump to 200 is 102 lines on a
  // screen of six, which leaves no row to reuse, so even blank rows are sent.
  const auto up = update_to(state, text_screen({"3", "4", "5", "6", "7", "8"}, 4, 103));
  EXPECT_EQ(up.scroll, 3);
  EXPECT_EQ(indexes(up), (std::vector<uint16_t>{3, 4, 5}));
  const auto back = update_to(state, text_screen({"x", "", "", "", "", "3"}, 4, 98));
  EXPECT_EQ(back.scroll, -5);
  EXPECT_EQ(indexes(back), (std::vector<uint16_t>{0}));  // rows 1-4 are blank either way
  const auto jump = update_to(state, text_screen({"x", "", "", "", "", ""}, 4, 200));
  EXPECT_EQ(jump.base, std::nullopt);
  EXPECT_EQ(jump.rows.size(), 6u);
}

TEST(ScreenUpdate, CompleteOnResizeCellSizeAndAlternateScreen) {
  const Screen base = text_screen({"a", "b"}, 4);
  Screen resized = text_screen({"a", "b", "c"}, 4);
  Screen pixels = base;
  pixels.size.cell_width = 10;
  Screen alternate = base;
  alternate.modes = mode::kAlternateScreen;
  Screen other_modes = base;
  other_modes.modes = mode::kMouseSgr;
  for (const auto& [next, complete] : {std::pair{resized, true}, std::pair{pixels, true},
                                       std::pair{alternate, true}, std::pair{other_modes, false}}) {
    // A new state for each case makes the base screen the one compared with, whatever the case
    // before it sent.
    UpdateState state;
    update_to(state, base);
    EXPECT_EQ(update_to(state, next).base.has_value(), !complete);
  }
}

TEST(ScreenUpdate, FoldChangeAndForget) {
  UpdateState state;
  Screen s = text_screen({"a", "b", "c"}, 4, 10);
  update_to(state, s);
  // The fold leaves the top line at 10, so there is no scroll and rows are compared in place: only
  // row 1 differs.
  s.hidden = {{11, 15}};
  s.rows[1] = text_row("z", 4);
  const auto folded = update_to(state, s);
  EXPECT_EQ(folded.base, 1u);
  EXPECT_EQ(folded.scroll, 0);
  EXPECT_EQ(indexes(folded), (std::vector<uint16_t>{1}));
  // Forgetting drops the screen to compare with but not the count, so the complete update that
  // follows is number 3.
  forget_last_screen(state);
  const auto full = update_to(state, s);
  EXPECT_EQ(full.number, 3u);
  EXPECT_EQ(full.base, std::nullopt);
}

TEST(RowOfLine, SkipsHiddenRanges) {
  Screen s = text_screen({"", "", "", ""}, 2, 10);
  s.hidden = {{12, 20}};
  struct Case {
    uint64_t line;
    bool visible;
    uint16_t row;
  };
  const Case cases[] = {{9, false, 0},  {10, true, 0}, {11, true, 1}, {12, false, 0},
                        {19, false, 0}, {20, true, 2}, {21, true, 3}, {22, false, 0}};
  for (const auto& c : cases) {
    const auto pos = row_of_line(s, c.line);
    EXPECT_EQ(pos.visible, c.visible) << c.line;
    if (c.visible) {
      EXPECT_EQ(pos.row, c.row) << c.line;
    }
  }
}

TEST(ShiftRows, BothWaysAndExtremes) {
  const std::vector<Row> rows{text_row("a", 2), text_row("b", 2), text_row("c", 2)};
  struct Case {
    int32_t scroll;
    std::string_view expected;  // first character of each row, '.' for blank
  };
  // A positive scroll moves rows up and blanks the bottom. INT32_MIN is listed because its
  // negation does not fit in an int32_t, so a plain sign flip would overflow.
  const Case cases[] = {{0, "abc"},  {1, "bc."},         {-1, ".ab"},       {3, "..."},
                        {-7, "..."}, {INT32_MIN, "..."}, {INT32_MAX, "..."}};
  for (const auto& c : cases) {
    auto shifted = rows;
    shift_rows(shifted, c.scroll, 2);
    std::string got;
    for (const auto& r : shifted)
      got += r.cells[0].ch == U' ' ? '.' : static_cast<char>(r.cells[0].ch);
    EXPECT_EQ(got, c.expected) << c.scroll;
    EXPECT_EQ(shifted.size(), 3u);
  }
}

TEST(ApplyUpdate, RejectsWhatDoesNotFit) {
  std::optional<ShownScreen> shown;
  UpdateState state;
  const Screen s = text_screen({"a", "b"}, 3);
  auto first = update_to(state, s);
  auto bad = first;
  // Index 2 is one past the last row of a two-row screen. The row goes into a copy, as the intact
  // first update is applied afterwards.
  bad.rows.push_back({2, {}, false});
  auto status = apply_update(shown, bad);
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().is(UpdateError::RowOutOfRange));
  EXPECT_FALSE(shown);

  ASSERT_TRUE(apply_update(shown, first));
  auto second = update_to(state, text_screen({"a", "c"}, 3));
  auto wrong_base = second;
  wrong_base.base = 7;
  status = apply_update(shown, wrong_base);
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().is(UpdateError::MissingBase));
  auto far_row = second;
  // The base matches here, so the row index alone makes the update fail. The same update with its
  // own index must still apply below, which shows that a failure changed nothing.
  far_row.rows[0].index = 65535;
  EXPECT_FALSE(apply_update(shown, far_row));
  EXPECT_EQ(shown->number, 1u);  // failures leave what is shown
  ASSERT_TRUE(apply_update(shown, second));
  EXPECT_EQ(shown->screen, text_screen({"a", "c"}, 3));
}

// Random screens and random moves between them: scrolls both ways, edits,
// resizes, folds, mode and title changes. Applying each update to what the
// client shows must give the new screen.
TEST(ScreenUpdate, ApplyReproducesEveryScreen) {
  std::mt19937 rng(20261213);
  // The seed is fixed and mt19937 yields the same numbers on every platform. Taking a remainder
  // keeps that true, whereas the results of the standard distributions differ between libraries,
  // so a failing step can be repeated.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto random_cell = [&] {
    Cell c;
    c.ch = static_cast<char32_t>(pick(4) == 0 ? U' ' : U'a' + pick(26));
    if (pick(5) == 0) c.fg = CellColor::indexed(static_cast<uint8_t>(pick(256)));
    if (pick(9) == 0) c.bg = CellColor::rgb(1, 2, static_cast<uint8_t>(pick(3)));
    if (pick(7) == 0) c.attrs = attr::kBold;
    if (pick(40) == 0) c.extra = CellExtra{{U'\u0301'}, std::nullopt};
    return c;
  };
  auto random_row = [&](uint16_t cols) {
    Row r = blank_row(cols);
    for (auto& c : r.cells) c = random_cell();
    r.wrapped = pick(6) == 0;
    return r;
  };

  Screen current = blank_screen({10, 12, 8, 16});
  current.top_line = 1000;
  UpdateState state;
  std::optional<ShownScreen> shown;
  for (int step = 0; step < 400; ++step) {
    Screen next = current;
    // These are the sizes before the move. The resize case replaces next, so it has to read the
    // new width from next.size.
    const uint16_t rows = next.size.rows, cols = next.size.cols;
    switch (pick(7)) {
      case 0: {  // output scrolls up
        // Runs from 1 to rows + 2, so some scrolls push out the whole screen. The max with 0 below
        // then keeps the row index from going negative.
        const int k = 1 + pick(rows + 2);
        next.top_line += static_cast<uint64_t>(k);
        shift_rows(next.rows, k, cols);
        for (int r = std::max(0, rows - k); r < rows; ++r) next.rows[r] = random_row(cols);
        break;
      }
      case 1: {  // view scrolls back
        const int k = 1 + pick(rows + 2);
        next.top_line -= static_cast<uint64_t>(k);
        shift_rows(next.rows, -k, cols);
        for (int r = 0; r < std::min<int>(k, rows); ++r) next.rows[r] = random_row(cols);
        break;
      }
      case 2:
        // Counts down to 0 inclusive, so one to four cells change.
        for (int n = pick(4); n >= 0; --n) {
          next.rows[pick(rows)].cells[pick(cols)] = random_cell();
        }
        break;
      case 3: {  // resize
        next = blank_screen(
            {static_cast<uint16_t>(3 + pick(12)), static_cast<uint16_t>(4 + pick(20)), 8, 16});
        next.top_line = current.top_line;
        for (auto& r : next.rows) r = random_row(next.size.cols);
        break;
      }
      case 4:  // fold or unfold
        next.hidden.clear();
        // Hides three lines starting two below the top. Later scrolls move the top line but not
        // this range, so it can end up partly or wholly outside the view.
        if (pick(2) == 0) next.hidden.push_back({next.top_line + 2, next.top_line + 5});
        next.rows[pick(rows)] = random_row(cols);
        break;
      case 5:
        next.modes ^= pick(2) == 0 ? mode::kAlternateScreen : mode::kAppKeypad;
        next.title = pick(2) == 0 ? std::optional<std::string>{} : "t" + std::to_string(step);
        break;
      default:
        next.cursor.row = static_cast<uint16_t>(pick(rows));
        next.cursor.visible = pick(2) == 0;
        // Flips the wrap flag and leaves the cells alone, so a comparison of cells only would miss
        // the change and fail here.
        next.rows[pick(rows)].wrapped ^= true;
        break;
    }
    // Now and then the next update is complete although the client already shows a screen, which
    // it must then replace.
    if (pick(50) == 0) forget_last_screen(state);
    const ScreenUpdate u = update_to(state, next);
    ASSERT_TRUE(apply_update(shown, u)) << "step " << step;
    Screen expected = next;
    expected.hidden.clear();  // folds travel as rows, not as ranges
    ASSERT_EQ(shown->screen, expected) << "step " << step;
    current = next;
  }
}

}  // namespace
}  // namespace marlinth::core
