#include "core/tmux_layout.hpp"

#include <gtest/gtest.h>

namespace marlinth::core {
namespace {

TmuxLayout pane(uint32_t n) {
  return {TmuxLayout::Pane{n}};
}
TmuxLayout split(std::vector<TmuxLayout> children) {
  return {TmuxLayout::Split{std::move(children)}};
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

}  // namespace
}  // namespace marlinth::core
