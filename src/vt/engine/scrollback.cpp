/*
 * Stores scrolled-off rows in packed form, writing into free slots until the limit is reached and
 * then over the oldest, and unpacks them on request.
 */
#include "vt/engine/scrollback.hpp"

#include <utility>

#include "vt/engine/packed_row.hpp"

namespace marlinth::vt::engine {

void Scrollback::set_limit(std::size_t limit) {
  if (limit == limit_) return;
  std::vector<std::string> kept;
  const std::size_t keep = std::min(count_, limit);
  kept.reserve(keep);
  // Moves the newest lines out in age order; `slot_of` needs the old `head_` and slots, so those
  // are replaced only afterwards.
  for (std::size_t i = count_ - keep; i < count_; ++i)
    kept.push_back(std::move(slots_[slot_of(i)]));
  slots_ = std::move(kept);
  head_ = 0;
  count_ = keep;
  limit_ = limit;
}

void Scrollback::push(const Row& row, std::size_t used) {
  if (limit_ == 0) return;
  if (count_ < limit_) {
    // Grow while not full; `head_` stays 0 until the ring first wraps.
    if (count_ == slots_.size()) {
      slots_.emplace_back();
    }
    pack_row(row, used, slots_[slot_of(count_)]);
    ++count_;
    return;
  }
  // The oldest slot takes the new line, and the next oldest becomes the head.
  pack_row(row, used, slots_[head_]);
  head_ = (head_ + 1) % slots_.size();
}

void Scrollback::read(std::size_t i, std::size_t cols, Row& out) const {
  unpack_row(slots_[slot_of(i)], cols, out);
}

void Scrollback::clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  head_ = 0;
  count_ = 0;
}

}  // namespace marlinth::vt::engine
