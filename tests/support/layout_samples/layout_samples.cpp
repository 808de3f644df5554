/*
 * Builds layouts of a chosen size as samples: workspaces whose tabs hold balanced pane trees, and
 * chains of splits nested to a given depth, as nodes or as TOML text. The result depends only on
 * the arguments, and variant changes names, paths, ratios and window widths but not the shape.
 */
#include "layout_samples.hpp"

#include <string>

namespace marlinth::test_support {
namespace {

using namespace ipc::layout;

// Panes [first, first + count) in a balanced tree.
Node balanced(uint64_t first, unsigned count, unsigned variant, unsigned level) {
  // The count must be at least 1, since 0 would halve to 0 without end.
  if (count == 1) return Node{Node::Pane{PaneId{first}}};
  const unsigned left = count / 2;
  Node::Split split;
  split.axis = level % 2 == 0 ? Axis::Horizontal : Axis::Vertical;
  // With 5 panes and variant 3, left is 2 and the ratio 0.4 + 0.003 = 0.403.
  split.ratio =
      static_cast<float>(left) / static_cast<float>(count) + static_cast<float>(variant) / 1000.0f;
  split.first = balanced(first, left, variant, level + 1);
  split.second = balanced(first + left, count - left, variant, level + 1);
  return Node{std::move(split)};
}

}  // namespace

Workspace grid_layout(GridShape shape, unsigned variant) {
  Workspace workspace;
  workspace.active = "workspace " + std::to_string(variant);
  uint64_t next_pane = 1;
  for (unsigned w = 0; w < shape.windows; ++w) {
    WindowLayout window;
    // Needs at least one tab a window; 3 windows of 2 tabs get the active tabs 0, 1, 0.
    window.active = w % shape.tabs;
    window.frame = Frame{static_cast<int32_t>(w * 40) - 200, static_cast<int32_t>(w * 30),
                         1280.5 + variant, 800.25, w == 0};
    window.quick = w == 1;
    window.workspace = workspace.active;
    for (unsigned t = 0; t < shape.tabs; ++t) {
      TabLayout tab;
      // The tree is built before the loop below advances next_pane, so its leaves and tab.panes
      // carry the same ids: with 3 panes a tab, the second tab has 4 to 6 in both.
      tab.root = balanced(next_pane, shape.panes, variant, 0);
      tab.focused = PaneId{next_pane};
      tab.zoomed = t == 2;
      for (unsigned p = 0; p < shape.panes; ++p) {
        tab.panes.push_back(PaneLayout{PaneId{next_pane},
                                       ipc::SessionId{0x5eed0000'00000000ULL + next_pane},
                                       "/home/user/projects/marlinth-" + std::to_string(variant) +
                                           "/src/module_" + std::to_string(next_pane)});
        ++next_pane;
      }
      window.tabs.push_back(std::move(tab));
    }
    workspace.windows.push_back(std::move(window));
  }
  return workspace;
}

Node split_chain(unsigned depth) {
  // Built from the innermost pane outwards, without recursion. Depth 2 starts with pane 2, wraps
  // it with pane 1, then wraps that with pane 0 at the root; depth 0 gives a lone pane.
  Node node{Node::Pane{PaneId{depth}}};
  for (unsigned level = depth; level-- > 0;) {
    Node::Split split;
    split.axis = level % 2 == 0 ? Axis::Horizontal : Axis::Vertical;
    split.ratio = 0.5f;
    split.first = std::move(node);
    split.second = Node{Node::Pane{PaneId{level}}};
    node = Node{std::move(split)};
  }
  return node;
}

std::string split_chain_text(unsigned depth) {
  std::string text = "[[windows]]\n[[windows.tabs]]\nfocused = 0\npanes = []\n";
  std::string path = "windows.tabs.root";
  for (unsigned level = 0; level < depth; ++level) {
    text += "[" + path + ".Split]\naxis = 'Vertical'\nratio = 0.5\nsecond.Pane = 0\n";
    // Each level nests in the first child of the last, so depth 1 ends with the table
    // windows.tabs.root.Split.first. The headers repeat the whole path, so the text grows with the
    // square of the depth.
    path += ".Split.first";
  }
  return text + "[" + path + "]\nPane = 1\n";
}

}  // namespace marlinth::test_support
