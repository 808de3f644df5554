#pragma once
// A value behind a mutex of its own: the only way to reach it is `lock()`,
// which gives an accessor holding the mutex until it goes out of scope. The
// coordinator keeps every changing field this way, one mutex per field.

#include <mutex>
#include <utility>

namespace marlinth::daemon {

template <typename T>
class Locked {
 public:
  Locked(std::mutex& mutex, T& value) : lock_(mutex), value_(&value) {}
  T& operator*() { return *value_; }
  T* operator->() { return value_; }
  void unlock() { lock_.unlock(); }

 private:
  std::unique_lock<std::mutex> lock_;
  T* value_;
};

template <typename T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  Locked<T> lock() { return Locked<T>(mutex_, value_); }

 private:
  std::mutex mutex_;
  T value_{};
};

}  // namespace marlinth::daemon
