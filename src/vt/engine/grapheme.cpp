/*
 * Finds cluster boundaries from the previous code point's class and a few flags, so no text has to
 * be kept. Each call to `starts_cluster` asks `no_break` about the pair, then updates the flags
 * for the next call, so code points must be fed in order.
 */
#include "vt/engine/grapheme.hpp"

namespace marlinth::vt::engine {

using GB = base::GraphemeBreak;

namespace {

bool is_control(GB p) {
  return p == GB::Control || p == GB::CR || p == GB::LF;
}

bool no_break(GB prev, GB cur, bool zwj_after_pict, bool ri_odd, char32_t cp) {
  if (prev == GB::CR && cur == GB::LF) return true;       // GB3
  // Must come before the Extend rule: a combining mark after a line feed starts its own cluster.
  if (is_control(prev) || is_control(cur)) return false;  // GB4, GB5
  if (prev == GB::L && (cur == GB::L || cur == GB::V || cur == GB::LV || cur == GB::LVT))
    return true;
  if ((prev == GB::LV || prev == GB::V) && (cur == GB::V || cur == GB::T)) return true;  // GB7
  if ((prev == GB::LVT || prev == GB::T) && cur == GB::T) return true;                   // GB8
  if (cur == GB::Extend || cur == GB::ZWJ) return true;                                  // GB9
  if (cur == GB::SpacingMark) return true;                                               // GB9a
  if (prev == GB::Prepend) return true;                                                  // GB9b
  if (zwj_after_pict && base::is_extended_pictographic(cp)) return true;                 // GB11
  if (prev == GB::RegionalIndicator && cur == GB::RegionalIndicator && ri_odd)
    return true;  // GB12/13
  return false;   // GB999
}

}  // namespace

bool GraphemeBreaker::starts_cluster(char32_t cp) {
  const GB cur = base::grapheme_break(cp);
  const bool starts = !started_ || !no_break(prev_, cur, zwj_after_pict_, ri_odd_, cp);
  started_ = true;
  const bool pict = base::is_extended_pictographic(cp);
  // Computed before `pict_run_` changes, since a ZWJ itself clears that flag just below.
  zwj_after_pict_ = cur == GB::ZWJ && pict_run_;
  if (pict) {
    pict_run_ = true;
  } else if (cur != GB::Extend) {
    pict_run_ = false;
  }
  // Four regional indicators in a row give true, false, true, false, so clusters start at the
  // first and third.
  ri_odd_ = cur == GB::RegionalIndicator ? (starts ? true : !ri_odd_) : false;
  prev_ = cur;
  return starts;
}

int cluster_width(char32_t first, bool has_emoji_selector) {
  const int w = base::char_width(first);
  // '#' with a selector keeps its own width, as it isn't a pictograph.
  if (has_emoji_selector && base::is_extended_pictographic(first)) return 2;
  return w;
}

}  // namespace marlinth::vt::engine
