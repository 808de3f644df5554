#pragma once
// One settings file as a layer of the load: read, parsed, judged key by key
// against the settings catalog, its `include` files read recursively.
//
// Precedence: a file commits its accepted values after every file it
// includes has committed, so the includer wins, and of two includes the
// later one wins. Sections merge key by key. A refused value keeps the value
// the same file gave at the previous load, else it is left to the layers
// below and the defaults. Entry lists are appended as met, never merged.
//
// Depth: the settings file is at depth 0; a file may include others while
// its depth is at most kMaxIncludeDepth - 1, so files are read down to depth
// kMaxIncludeDepth and the recursion is bounded.

#include <cstddef>
#include <filesystem>

#include "config/load/load_state.hpp"

namespace marlinth::config {

// Includes chain this deep at most: far more than any real setup needs, and a
// bound on the recursion whatever the files say.
inline constexpr size_t kMaxIncludeDepth = 8;

enum class FileRole : bool {
  // An included file: missing is an error.
  Include,
  // The settings file itself: missing simply gives the defaults.
  Main,
};

void load_file_layer(LayerState& state, const std::filesystem::path& path, FileRole role,
                     size_t depth);

}  // namespace marlinth::config
