/*
 * Fills the ring up to kKeptMarks, then overwrites the oldest slot and steps on.
 */
#include "session/kept_marks.hpp"

#include <utility>

namespace marlinth::session {

void KeptMarks::push(vt::PlacedMark mark) {
  if (ring_.size() < kKeptMarks) {
    ring_.push_back(std::move(mark));
    return;
  }
  ring_[oldest_] = std::move(mark);
  oldest_ = (oldest_ + 1) % ring_.size();
}

}  // namespace marlinth::session
