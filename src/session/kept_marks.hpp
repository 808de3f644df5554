#pragma once
// The newest marks, kept for `dump --marks`: a ring of records reused in
// place. A mark's record is some 200 bytes, so a deque of them allocated and
// freed a node for every second mark a shell wrote.

#include <cstddef>
#include <vector>

#include "vt/feed_output.hpp"

namespace marlinth::session {

// Marks kept; older ones are dropped.
inline constexpr size_t kKeptMarks = 1000;

class KeptMarks {
 public:
  // Keeps `mark` as the newest, dropping the oldest when kKeptMarks are kept.
  void push(vt::PlacedMark mark);

  size_t size() const { return ring_.size(); }
  // The `i`-th oldest kept mark.
  const vt::PlacedMark& operator[](size_t i) const { return ring_[(oldest_ + i) % ring_.size()]; }

 private:
  std::vector<vt::PlacedMark> ring_;
  size_t oldest_ = 0;  // its slot, once the ring is full
};

}  // namespace marlinth::session
