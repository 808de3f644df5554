#pragma once
// A heap-held value with value semantics, for the recursive records of the
// protocols (a split's two halves): copying a Box copies the whole subtree, so
// records that contain one stay plain data. A Box holds a value unless it was
// moved from; as with any moved-from object, only assigning to it is valid.

#include <memory>
#include <utility>

namespace marlinth::ipc::codec {

template <typename T>
class Box {
 public:
  Box() : value_(std::make_unique<T>()) {}
  Box(T value) : value_(std::make_unique<T>(std::move(value))) {}  // NOLINT: reads like the value
  Box(const Box& other) : value_(std::make_unique<T>(*other.value_)) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) value_ = std::make_unique<T>(*other.value_);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;

  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace marlinth::ipc::codec
