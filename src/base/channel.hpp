#pragma once
// Channels between threads: many senders, one receiver, values in send order.
//
// A channel is bounded (a send waits while `capacity` values are queued) or
// unbounded (a send never waits). Every wait can carry a deadline, because no
// thread may wait on another without one where the other can stall. Closing
// is implicit: when the last `Sender` is gone the receiver drains what is
// queued and then sees `Closed`; when the `Receiver` is gone every send fails
// with `Closed` and hands its value back; `Receiver::close` refuses later
// sends in the same way while keeping what is queued. A failed send always returns the
// value, so a caller can retry or drop it deliberately. A moved-from sender
// or receiver may only be assigned to or destroyed.
//
//   auto [tx, rx] = base::bounded_channel<Msg>(16);
//   tx.send(Msg{...});                       // waits while 16 are queued
//   auto got = rx.receive_until(deadline);   // value, TimedOut or Closed

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

// g++ 12 at -O2 reports the unused bytes of a std::expected that holds an
// error as "may be used uninitialized" when a rejected send moves it back to
// the caller: a known false positive of that compiler.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace marlinth::base {

enum class ChannelError {
  Closed,    // the other side is gone (and, for a receive, nothing is left)
  Full,      // a bounded channel holds its capacity (try_send only)
  Empty,     // nothing queued (try_receive only)
  TimedOut,  // the deadline passed first
};
std::string_view describe(ChannelError error);

using ChannelClock = std::chrono::steady_clock;

// A send that did not happen, with the value it carried.
template <typename T>
struct Rejected {
  ChannelError reason;
  T value;
};

template <typename T>
using SendResult = std::expected<void, Rejected<T>>;
template <typename T>
using ReceiveResult = std::expected<T, ChannelError>;

namespace detail {

template <typename T>
struct ChannelCore {
  explicit ChannelCore(std::optional<size_t> limit) : capacity(limit) {}

  std::mutex mutex;
  std::condition_variable readable;
  std::condition_variable writable;
  std::deque<T> queue;
  std::optional<size_t> capacity;  // none: unbounded
  size_t senders = 1;
  bool receiver_alive = true;

  bool full() const { return capacity && queue.size() >= *capacity; }
};

}  // namespace detail

template <typename T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
  Sender(const Sender& other) : core_(other.core_) {
    if (core_) {
      std::lock_guard lock(core_->mutex);
      ++core_->senders;
    }
  }
  Sender(Sender&& other) noexcept : core_(std::move(other.core_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(core_, other.core_);
    return *this;
  }
  ~Sender() { release(); }

  // Waits while the channel is full; fails only when the receiver is gone.
  [[nodiscard]] SendResult<T> send(T value) { return send_impl(std::move(value), std::nullopt); }

  // As send, but gives up at `deadline` with TimedOut.
  [[nodiscard]] SendResult<T> send_until(T value, ChannelClock::time_point deadline) {
    return send_impl(std::move(value), deadline);
  }

  // Never waits: Full when a bounded channel is at capacity.
  [[nodiscard]] SendResult<T> try_send(T value) {
    std::unique_lock lock(core_->mutex);
    if (!core_->receiver_alive)
      return std::unexpected(Rejected<T>{ChannelError::Closed, std::move(value)});
    if (core_->full()) return std::unexpected(Rejected<T>{ChannelError::Full, std::move(value)});
    push(lock, std::move(value));
    return {};
  }

  // True once the receiver is gone.
  bool closed() const {
    std::lock_guard lock(core_->mutex);
    return !core_->receiver_alive;
  }

 private:
  [[nodiscard]] SendResult<T> send_impl(T value, std::optional<ChannelClock::time_point> deadline) {
    std::unique_lock lock(core_->mutex);
    auto ready = [this] { return !core_->receiver_alive || !core_->full(); };
    if (deadline) {
      if (!core_->writable.wait_until(lock, *deadline, ready))
        return std::unexpected(Rejected<T>{ChannelError::TimedOut, std::move(value)});
    } else {
      core_->writable.wait(lock, ready);
    }
    if (!core_->receiver_alive)
      return std::unexpected(Rejected<T>{ChannelError::Closed, std::move(value)});
    push(lock, std::move(value));
    return {};
  }

  void push(std::unique_lock<std::mutex>& lock, T value) {
    core_->queue.push_back(std::move(value));
    lock.unlock();
    core_->readable.notify_one();
  }

  void release() {
    if (!core_) return;
    bool last = false;
    {
      std::lock_guard lock(core_->mutex);
      last = --core_->senders == 0;
    }
    if (last) core_->readable.notify_all();
    core_.reset();
  }

  std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <typename T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&& other) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      release();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  ~Receiver() { release(); }

  // Waits for a value; Closed once every sender is gone and the queue is empty.
  [[nodiscard]] ReceiveResult<T> receive() { return receive_impl(std::nullopt); }

  // As receive, but gives up at `deadline` with TimedOut.
  [[nodiscard]] ReceiveResult<T> receive_until(ChannelClock::time_point deadline) {
    return receive_impl(deadline);
  }

  // Never waits: Empty when nothing is queued but senders remain.
  [[nodiscard]] ReceiveResult<T> try_receive() {
    std::unique_lock lock(core_->mutex);
    if (core_->queue.empty())
      return std::unexpected(core_->senders == 0 ? ChannelError::Closed : ChannelError::Empty);
    return pop(lock);
  }

  // Every later send fails with `Closed`, as when the receiver is gone, while
  // what is already queued stays to be taken: a value whose send succeeded
  // is then either taken or was refused, never dropped unseen.
  void close() {
    {
      std::lock_guard lock(core_->mutex);
      core_->receiver_alive = false;
    }
    core_->writable.notify_all();
  }

 private:
  [[nodiscard]] ReceiveResult<T> receive_impl(std::optional<ChannelClock::time_point> deadline) {
    std::unique_lock lock(core_->mutex);
    auto ready = [this] { return !core_->queue.empty() || core_->senders == 0; };
    if (deadline) {
      if (!core_->readable.wait_until(lock, *deadline, ready))
        return std::unexpected(ChannelError::TimedOut);
    } else {
      core_->readable.wait(lock, ready);
    }
    if (core_->queue.empty()) return std::unexpected(ChannelError::Closed);
    return pop(lock);
  }

  T pop(std::unique_lock<std::mutex>& lock) {
    T value = std::move(core_->queue.front());
    core_->queue.pop_front();
    lock.unlock();
    core_->writable.notify_one();
    return value;
  }

  void release() {
    if (!core_) return;
    std::deque<T> dropped;  // destroyed outside the lock: values may own senders
    {
      std::lock_guard lock(core_->mutex);
      core_->receiver_alive = false;
      dropped.swap(core_->queue);
    }
    core_->writable.notify_all();
    core_.reset();
  }

  std::shared_ptr<detail::ChannelCore<T>> core_;
};

// A capacity of 0 counts as 1: there is no hand-over without a queue.
template <typename T>
std::pair<Sender<T>, Receiver<T>> bounded_channel(size_t capacity) {
  auto core = std::make_shared<detail::ChannelCore<T>>(capacity == 0 ? 1 : capacity);
  return {Sender<T>(core), Receiver<T>(core)};
}

template <typename T>
std::pair<Sender<T>, Receiver<T>> unbounded_channel() {
  auto core = std::make_shared<detail::ChannelCore<T>>(std::nullopt);
  return {Sender<T>(core), Receiver<T>(core)};
}

}  // namespace marlinth::base

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
