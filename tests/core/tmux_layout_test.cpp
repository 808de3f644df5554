/*
 * Checks the parser of tmux window layout text and the function that lists a layout's pane
 * numbers. Small builders make the expected trees by hand, and the tables compare them with what
 * the text gives. parse_window_layout takes a checksum, a comma and one cell that must use up the
 * rest, while parse_tmux_layout reads a single cell from a position and leaves what follows it.
 * Text that is refused gives an empty optional.
 */
#include "core/tmux_layout.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace marlinth::core {
namespace {

TmuxLayout sized_pane(uint32_t n, uint16_t width, uint16_t height) {
  TmuxLayout::Pane leaf;
  leaf.pane = n;
  leaf.width = width;
  leaf.height = height;
  return {std::move(leaf)};
}
// `horizontal` is true for children side by side, written in braces, and false for stacked ones,
// written in square brackets. In the 160x50 case below, 80 and 79 columns and one divider make
// 160.
TmuxLayout sized_split(bool horizontal, uint16_t width, uint16_t height,
                       std::vector<TmuxLayout> children) {
  return {TmuxLayout::Split{std::move(children), width, height, horizontal}};
}
// Sizes stay 0, because the tests that use this look at pane numbers and their order alone.
TmuxLayout pane(uint32_t n) {
  return sized_pane(n, 0, 0);
}
TmuxLayout split(std::vector<TmuxLayout> children) {
  return sized_split(false, 0, 0, std::move(children));
}

TEST(TmuxLayoutPanes, DepthFirstInTextOrder) {
  struct Case {
    TmuxLayout layout;
    std::vector<uint32_t> panes;
  };
  const Case cases[] = {
      {pane(5), {5}},                                            // 80x24,0,0,5
      {split({pane(1), split({pane(2), pane(3)})}), {1, 2, 3}},  // nested stack
      {split({pane(7), split({pane(4), pane(9)})}), {7, 4, 9}},  // not sorted
      {split({}), {}},
      {split({pane(2), split({pane(2)})}), {2, 2}},  // not made unique
  };
  for (const auto& c : cases) EXPECT_EQ(tmux_layout_panes(c.layout), c.panes);
}

// `levels` nested splits around one pane.
std::string nested_layout_text(int levels) {
  // Two levels give `0000,80x24,0,0[80x24,0,0[80x24,0,0,1]]`.
  std::string text = "0000,";
  for (int i = 0; i < levels; ++i) text += "80x24,0,0[";
  text += "80x24,0,0,1";
  for (int i = 0; i < levels; ++i) text += "]";
  return text;
}

TEST(TmuxLayoutText, WindowLayouts) {
  struct Case {
    std::string text;
    std::optional<TmuxLayout> layout;
  };
  // The checksum before the first comma is not verified: `x` and `c` pass as well as `b25f`.
  const Case cases[] = {
      {"b25f,80x24,0,0,2", sized_pane(2, 80, 24)},
      {"8f3c,160x50,0,0{80x50,0,0,1,79x50,81,0[79x25,81,0,2,79x24,81,26,3]}",
       sized_split(true, 160, 50,
                   {sized_pane(1, 80, 50),
                    sized_split(false, 79, 50, {sized_pane(2, 79, 25), sized_pane(3, 79, 24)})})},
      {"x,80x24,0,0{40x24,0,0,1,39x24,41,0,2}",
       sized_split(true, 80, 24, {sized_pane(1, 40, 24), sized_pane(2, 39, 24)})},
      {"c,65535x1,0,0,4294967295", sized_pane(4294967295u, 65535, 1)},
      {"8f3c,70000x50,0,0,1", std::nullopt},             // wider than a u16
      {"8f3c,80x70000,0,0[80x24,0,0,1]", std::nullopt},  // split size checked at "]"
      {"8f3c,80x24,0,0,1x", std::nullopt},               // text left over
      {"80x24,0,0,1", std::nullopt},                     // "80x24" taken as the checksum
      {"no comma", std::nullopt},
      {"c,80x24,0,0,4294967296", std::nullopt},    // pane number overflows
      {"c,80x24,0,0,", std::nullopt},              // no digits
      {"c,80x24,0,0{80x24,0,0,1]", std::nullopt},  // mismatched bracket
      {"c,80x24,0,0{80x24,0,0,1", std::nullopt},   // never closed
      {"c,80x24,0,0{}", std::nullopt},             // a split needs a child
      {"c,80x24,-1,0,1", std::nullopt},            // no signs
      {"c,+80x24,0,0,1", std::nullopt},
      {"c,80x24,0,0", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_window_layout(c.text), c.layout) << c.text;
}

TEST(TmuxLayoutText, PanesOfAParsedLayoutKeepTheirTextOrder) {
  auto layout =
      parse_window_layout("1,80x24,0,0[80x12,0,0{40x12,0,0,7,39x12,41,0,4},80x11,0,13,9]");
  ASSERT_TRUE(layout.has_value());
  EXPECT_EQ(tmux_layout_panes(*layout), (std::vector<uint32_t>{7, 4, 9}));
}

TEST(TmuxLayoutText, NestingStopsAtTheDepthBound) {
  // This many splits plus the pane inside them make exactly kMaxTmuxLayoutDepth levels, the
  // deepest text that still parses; one more split goes past it.
  EXPECT_TRUE(parse_window_layout(nested_layout_text(kMaxTmuxLayoutDepth - 1)).has_value());
  EXPECT_FALSE(parse_window_layout(nested_layout_text(kMaxTmuxLayoutDepth)).has_value());
  // Far deeper than the stack would take without the bound.
  EXPECT_FALSE(parse_window_layout(nested_layout_text(200000)).has_value());
}

TEST(TmuxLayoutText, OneCellAdvancesThePosition) {
  const std::string text = "80x24,0,0,3 rest";
  size_t position = 0;
  auto layout = parse_tmux_layout(text, position);
  ASSERT_TRUE(layout.has_value());
  EXPECT_EQ(*layout, sized_pane(3, 80, 24));
  // `80x24,0,0,3` is 11 characters long, so the position lands on the space before `rest`.
  EXPECT_EQ(position, 11u);
  // Position 12 is the `r` of `rest`, where no cell can start.
  size_t failed_at = 12;
  EXPECT_FALSE(parse_tmux_layout(text, failed_at).has_value());
  EXPECT_EQ(failed_at, 12u);  // a failure leaves the position alone
}

}  // namespace
}  // namespace marlinth::core
