#include "session/program_input.hpp"

namespace marlinth::session {

namespace detail {

// Answers and typed input wait in two queues so the oldest answers can be
// dropped without a search; the sequence numbers keep the order they were
// queued in across both.
struct InputQueue {
  struct Piece {
    uint64_t sequence = 0;
    std::string bytes;
  };

  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Piece> answers;
  std::deque<Piece> typed;
  uint64_t next_sequence = 0;
  size_t answer_bytes = 0;  // waiting answers
  size_t typed_bytes = 0;   // waiting typed input
  size_t in_hand = 0;       // the piece the writer writes now
  bool in_hand_is_answer = false;
  bool dropping = false;  // answers were dropped since they last drained
  bool sender_gone = false;
  bool receiver_gone = false;

  size_t answers_held() const { return answer_bytes + (in_hand_is_answer ? in_hand : 0); }
  size_t typed_held() const { return typed_bytes + (in_hand_is_answer ? 0 : in_hand); }
};

}  // namespace detail

InputSender& InputSender::operator=(InputSender&& other) noexcept {
  if (this != &other) {
    close();
    queue_ = std::move(other.queue_);
  }
  return *this;
}

InputQueued InputSender::type(std::string bytes) {
  if (bytes.empty()) return InputQueued::Yes;
  {
    std::lock_guard lock(queue_->mutex);
    if (queue_->receiver_gone) return InputQueued::Closed;
    if (bytes.size() > kWaitingInputLimit - std::min(kWaitingInputLimit, queue_->typed_held()))
      return InputQueued::TooLarge;
    queue_->typed_bytes += bytes.size();
    queue_->typed.push_back({queue_->next_sequence++, std::move(bytes)});
  }
  queue_->ready.notify_one();
  return InputQueued::Yes;
}

AnswersDropped InputSender::answer(std::string bytes) {
  AnswersDropped dropped;
  if (bytes.empty()) return dropped;
  {
    std::lock_guard lock(queue_->mutex);
    if (queue_->receiver_gone) return dropped;
    auto& q = *queue_;
    // Whole answers go, oldest first: a cut one would reach the program as
    // garbage input. One that alone exceeds the bound is not queued at all.
    while (!q.answers.empty() && q.answers_held() + bytes.size() > kWaitingAnswersLimit) {
      dropped.bytes += q.answers.front().bytes.size();
      q.answer_bytes -= q.answers.front().bytes.size();
      q.answers.pop_front();
    }
    if (q.answers_held() + bytes.size() > kWaitingAnswersLimit) {
      dropped.bytes += bytes.size();
    } else {
      q.answer_bytes += bytes.size();
      q.answers.push_back({q.next_sequence++, std::move(bytes)});
    }
    if (dropped.bytes > 0) {
      dropped.first = !q.dropping;
      q.dropping = true;
    }
  }
  queue_->ready.notify_one();
  return dropped;
}

size_t InputSender::typed_waiting() const {
  std::lock_guard lock(queue_->mutex);
  return queue_->typed_held();
}

void InputSender::close() {
  if (!queue_) return;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->sender_gone = true;
  }
  queue_->ready.notify_all();
  queue_.reset();
}

InputReceiver::~InputReceiver() {
  if (!queue_) return;
  std::lock_guard lock(queue_->mutex);
  queue_->receiver_gone = true;
  queue_->answers.clear();
  queue_->typed.clear();
}

std::optional<std::string> InputReceiver::receive() {
  std::unique_lock lock(queue_->mutex);
  auto& q = *queue_;
  q.in_hand = 0;
  q.ready.wait(lock, [&q] { return !q.answers.empty() || !q.typed.empty() || q.sender_gone; });
  if (q.answers.empty() && q.typed.empty()) return std::nullopt;
  const bool answer = q.typed.empty() ||
                      (!q.answers.empty() && q.answers.front().sequence < q.typed.front().sequence);
  auto& from = answer ? q.answers : q.typed;
  std::string bytes = std::move(from.front().bytes);
  from.pop_front();
  (answer ? q.answer_bytes : q.typed_bytes) -= bytes.size();
  q.in_hand = bytes.size();
  q.in_hand_is_answer = answer;
  if (q.answers.empty()) q.dropping = false;
  return bytes;
}

std::pair<InputSender, InputReceiver> input_channel() {
  auto queue = std::make_shared<detail::InputQueue>();
  return {InputSender(queue), InputReceiver(queue)};
}

}  // namespace marlinth::session
