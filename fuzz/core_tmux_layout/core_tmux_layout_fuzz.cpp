// tmux window layout text of any bytes. Checks: a parsed layout is no deeper
// than the bound, every split has a child, and the pane list agrees with a
// walk of the tree.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/tmux_layout.hpp"

using namespace marlinth;

namespace {

size_t check_layout(const core::TmuxLayout& layout, int depth) {
  if (depth > core::kMaxTmuxLayoutDepth) std::abort();
  const auto* split = std::get_if<core::TmuxLayout::Split>(&layout.node);
  if (!split) return 1;
  if (split->children.empty()) std::abort();
  size_t panes = 0;
  for (const auto& child : split->children) panes += check_layout(child, depth + 1);
  return panes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto layout = core::parse_window_layout(text)) {
    if (check_layout(*layout, 1) != core::tmux_layout_panes(*layout).size()) std::abort();
  }
  size_t position = 0;
  if (core::parse_tmux_layout(text, position) && position > text.size()) std::abort();
  return 0;
}
