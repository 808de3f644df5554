/*
 * Gathers a layout tree's pane numbers by recursion into one shared vector, so stack use grows
 * with the tree's depth, which the text parser bounds at 256 levels.
 */
#include "core/tmux_layout.hpp"

namespace marlinth::core {
namespace {

void collect(const TmuxLayout& layout, std::vector<uint32_t>& out) {
  if (const auto* pane = std::get_if<TmuxLayout::Pane>(&layout.node)) {
    out.push_back(pane->pane);
    return;
  }
  for (const auto& child : std::get<TmuxLayout::Split>(layout.node).children) collect(child, out);
}

}  // namespace

std::vector<uint32_t> tmux_layout_panes(const TmuxLayout& layout) {
  std::vector<uint32_t> out;
  collect(layout, out);
  return out;
}

}  // namespace marlinth::core
