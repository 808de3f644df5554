#pragma once
// The scrollback of one grid: a ring of packed rows, oldest first, holding at
// most `limit()` rows. Pushing onto a full ring drops the oldest row and
// reuses its storage, so a steady stream of output allocates nothing once the
// ring is full. The limit may change at any time; shrinking drops the oldest.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vt/engine/row.hpp"

namespace marlinth::vt::engine {

class Scrollback {
 public:
  explicit Scrollback(std::size_t limit) : limit_(limit) {}

  std::size_t size() const { return count_; }
  std::size_t limit() const { return limit_; }
  void set_limit(std::size_t limit);

  // Packs `row` (whose `used_length()` is `used`) as the newest line. Does
  // nothing when the limit is 0.
  void push(const Row& row, std::size_t used);
  void push(const Row& row) { push(row, row.used_length()); }
  // Line i, 0 being the oldest kept, expanded into `out`.
  void read(std::size_t i, std::size_t cols, Row& out) const;
  // Line i as it is kept (see packed_row.hpp), valid until the next push,
  // clear or limit change.
  std::string_view packed(std::size_t i) const { return slots_[slot_of(i)]; }
  void clear();

 private:
  std::size_t slot_of(std::size_t i) const { return (head_ + i) % slots_.size(); }

  std::vector<std::string> slots_;
  std::size_t head_ = 0;  // slot of the oldest line
  std::size_t count_ = 0;
  std::size_t limit_;
};

}  // namespace marlinth::vt::engine
