#pragma once
// The layout tree of one tmux window, as the tmux client's layout parser
// builds it: a node is one pane or a split of child layouts (side by side or
// stacked) in the order they stand in the layout text. The parser bounds the
// depth; here the tree is only read.

#include <cstdint>
#include <variant>
#include <vector>

namespace marlinth::core {

struct TmuxLayout {
  struct Pane {
    uint32_t pane = 0;  // the pane number, without its '%' sigil
    friend bool operator==(const Pane&, const Pane&) = default;
  };
  struct Split {
    std::vector<TmuxLayout> children;
    friend bool operator==(const Split&, const Split&) = default;
  };

  std::variant<Pane, Split> node;

  friend bool operator==(const TmuxLayout&, const TmuxLayout&) = default;
};

// The pane numbers in layout-text order (depth first), neither sorted nor
// made unique.
std::vector<uint32_t> tmux_layout_panes(const TmuxLayout& layout);

}  // namespace marlinth::core
