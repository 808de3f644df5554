#pragma once
// Extended grapheme cluster boundaries (the Unicode text segmentation rules
// GB3-GB13 and GB999, Unicode 15.0 properties from base/unicode.hpp), fed one
// code point at a time, and the width a terminal gives a whole cluster.

#include <cstdint>

#include "base/unicode.hpp"

namespace marlinth::vt::engine {

class GraphemeBreaker {
 public:
  // True when `cp` begins a new cluster after what was fed so far (always
  // true for the first code point). Feeds `cp`.
  bool starts_cluster(char32_t cp);
  void reset() { *this = GraphemeBreaker{}; }
  // What `reset` then `starts_cluster(c)` leave for any printable ASCII `c`:
  // all of them are of class Other and none is a pictograph.
  void follow_ascii() {
    reset();
    started_ = true;
  }

 private:
  bool started_ = false;
  base::GraphemeBreak prev_ = base::GraphemeBreak::Other;
  bool pict_run_ = false;        // ExtPict Extend* so far
  bool zwj_after_pict_ = false;  // ExtPict Extend* ZWJ just seen
  bool ri_odd_ = false;          // an odd number of regional indicators in a row
};

// Width of a cluster in cells: its first character's width, or 2 when an
// emoji variation selector (U+FE0F) asks for emoji presentation.
int cluster_width(char32_t first, bool has_emoji_selector);

}  // namespace marlinth::vt::engine
