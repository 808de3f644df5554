#pragma once
// Ordered entries with lookup by name, shared by tables and inline tables.
//
// Small tables are searched linearly (a handful of compares beats hashing);
// from kIndexFrom entries on, a hash index of positions keeps parsing a
// table of thousands of keys linear. The index is rebuilt after a removal.

#include <cstdint>
#include <string_view>
#include <vector>

namespace marlinth::toml::detail {

uint64_t hash_name(std::string_view name);

template <typename Entry>
class EntryList {
 public:
  static constexpr size_t kIndexFrom = 12;
  static constexpr size_t kFirstCapacity = 8;

  std::vector<Entry>& items() { return items_; }
  const std::vector<Entry>& items() const { return items_; }

  // Index of the entry named `name`, or npos.
  size_t find(std::string_view name) const {
    if (index_.empty()) {
      for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].name() == name) return i;
      return npos;
    }
    size_t mask = index_.size() - 1;
    for (size_t slot = hash_name(name) & mask;; slot = (slot + 1) & mask) {
      uint32_t at = index_[slot];
      if (at == kEmpty) return npos;
      if (items_[at].name() == name) return at;
    }
  }

  // Appends; the caller has checked the name is new.
  Entry& push(Entry&& entry) {
    // Entries are large; growing 1, 2, 4, 8 would move each several times.
    if (items_.empty()) items_.reserve(kFirstCapacity);
    items_.push_back(std::move(entry));
    if (!index_.empty() && items_.size() * 2 > index_.size()) {
      rebuild();
    } else if (!index_.empty()) {
      place(items_.size() - 1);
    } else if (items_.size() >= kIndexFrom) {
      rebuild();
    }
    return items_.back();
  }

  void erase(size_t at) {
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
    index_.clear();
    if (items_.size() >= kIndexFrom) rebuild();
  }

  static constexpr size_t npos = static_cast<size_t>(-1);

  // Copies keep their own index (it holds positions, not pointers).
 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;

  void rebuild() {
    size_t size = 32;
    while (size < items_.size() * 4) size *= 2;
    index_.assign(size, kEmpty);
    for (size_t i = 0; i < items_.size(); ++i) place(i);
  }
  void place(size_t at) {
    size_t mask = index_.size() - 1;
    size_t slot = hash_name(items_[at].name()) & mask;
    while (index_[slot] != kEmpty) slot = (slot + 1) & mask;
    index_[slot] = static_cast<uint32_t>(at);
  }

  std::vector<Entry> items_;
  std::vector<uint32_t> index_;
};

}  // namespace marlinth::toml::detail
