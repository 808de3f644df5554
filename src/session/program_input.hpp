#pragma once
// The bytes waiting to be written to the program, between the session (which
// queues them) and "pty-writer" (which writes them in the order queued).
//
// A program that stops reading its input must not make the session hold
// memory without end, so each of the two kinds of input has a bound of its
// own on the bytes waiting (the piece the writer has in hand counts too):
//  - terminal answers (device reports, colour reports, clipboard answers),
//    which the program asks for with its own output: beyond
//    `kWaitingAnswersLimit` the oldest waiting answers are dropped. A program
//    that floods queries without reading gets what is left when it reads.
//  - typed input (keys, text, pastes): a piece that does not fit under
//    `kWaitingInputLimit` is refused whole, never cut, so the caller can say so.
//
// The writer stops when the session's `InputSender` is gone and everything
// queued is written; the session's sends fail once the writer is gone.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace marlinth::session {

inline constexpr size_t kWaitingAnswersLimit = 64 * 1024;
// Room for any paste a person makes, while a program that never reads costs
// at most this much.
inline constexpr size_t kWaitingInputLimit = 32 * 1024 * 1024;

enum class InputQueued {
  Yes,
  TooLarge,  // typed input that does not fit; nothing was queued
  Closed,    // the writer is gone (the program ended)
};

// What queueing an answer did to the answers already waiting.
struct AnswersDropped {
  size_t bytes = 0;    // of older answers (or this one) dropped to stay in bound
  bool first = false;  // the first drop since the answers last drained
};

namespace detail {
struct InputQueue;
}

class InputSender {
 public:
  explicit InputSender(std::shared_ptr<detail::InputQueue> queue) : queue_(std::move(queue)) {}
  InputSender(InputSender&&) noexcept = default;
  InputSender& operator=(InputSender&& other) noexcept;
  ~InputSender() { close(); }

  // Typed input: queued whole or refused whole.
  InputQueued type(std::string bytes);
  // A terminal answer: always queued, older answers dropped beyond the bound.
  AnswersDropped answer(std::string bytes);
  // The bytes of typed input waiting now, for messages.
  size_t typed_waiting() const;

 private:
  void close();
  std::shared_ptr<detail::InputQueue> queue_;
};

class InputReceiver {
 public:
  explicit InputReceiver(std::shared_ptr<detail::InputQueue> queue) : queue_(std::move(queue)) {}
  InputReceiver(InputReceiver&&) noexcept = default;
  ~InputReceiver();

  // The next piece in queue order, waiting for one; none once the sender is
  // gone and nothing is left. The piece returned before is taken as written.
  std::optional<std::string> receive();

 private:
  std::shared_ptr<detail::InputQueue> queue_;
};

std::pair<InputSender, InputReceiver> input_channel();

}  // namespace marlinth::session
