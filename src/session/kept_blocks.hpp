#pragma once
// The kept command blocks, oldest first: added at the back, dropped from the
// front as their lines scroll out. A flood of short commands adds and drops
// blocks by the hundred every step; kept in one vector whose dropped front is
// cut away now and then, they cost no allocation once it has grown, where a
// deque allocated and freed a node for every second block.

#include <cstddef>
#include <utility>
#include <vector>

#include "ipc/session/event_records.hpp"

namespace marlinth::session {

class KeptBlocks {
 public:
  using Block = ipc::session::Block;
  using iterator = std::vector<Block>::iterator;
  using const_iterator = std::vector<Block>::const_iterator;

  iterator begin() { return blocks_.begin() + static_cast<std::ptrdiff_t>(front_); }
  iterator end() { return blocks_.end(); }
  const_iterator begin() const { return blocks_.begin() + static_cast<std::ptrdiff_t>(front_); }
  const_iterator end() const { return blocks_.end(); }

  bool empty() const { return front_ == blocks_.size(); }
  std::size_t size() const { return blocks_.size() - front_; }
  Block& operator[](std::size_t i) { return blocks_[front_ + i]; }
  const Block& operator[](std::size_t i) const { return blocks_[front_ + i]; }
  Block& front() { return blocks_[front_]; }
  const Block& front() const { return blocks_[front_]; }
  Block& back() { return blocks_.back(); }
  const Block& back() const { return blocks_.back(); }

  void push_back(Block&& block) { blocks_.push_back(std::move(block)); }
  Block& emplace_back() { return blocks_.emplace_back(); }

  // The dropped block's text goes at once, moved out of it; its slot once
  // the dropped front is as long as what is kept, so each kept block moves
  // at most once for every block dropped.
  void pop_front() {
    { const Block dropped = std::move(blocks_[front_++]); }
    if (front_ == blocks_.size()) {
      blocks_.clear();
      front_ = 0;
    } else if (front_ >= kLeastCut && 2 * front_ >= blocks_.size()) {
      blocks_.erase(blocks_.begin(), begin());
      front_ = 0;
    }
  }

 private:
  // Cutting a handful of slots at a time would move the kept blocks often.
  static constexpr std::size_t kLeastCut = 64;
  std::vector<Block> blocks_;
  std::size_t front_ = 0;
};

}  // namespace marlinth::session
