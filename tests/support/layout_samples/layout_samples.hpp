#pragma once
// Layouts to save: a grid of windows, tabs and panes whose split trees are
// balanced, as a user who splits and splits again builds them, and a chain
// of splits of any depth, as a record or as a file's text.

#include <cstdint>
#include <string>

#include "ipc/layout/layout.hpp"

namespace marlinth::test_support {

struct GridShape {
  unsigned windows = 10;
  unsigned tabs = 10;   // per window
  unsigned panes = 10;  // per tab
};

// Every pane has a session and a folder, every window a frame; `variant`
// changes ratios, folders and the active texts, so layouts of different
// variants are never equal.
ipc::layout::Workspace grid_layout(GridShape shape, unsigned variant);

// `depth` splits, each nested in the `first` half of the one above, over
// panes 0 to `depth`.
ipc::layout::Node split_chain(unsigned depth);

// A layout file holding one tab whose tree is a chain of `depth` splits,
// written as a hand-made file would be: one header per split.
std::string split_chain_text(unsigned depth);

}  // namespace marlinth::test_support
