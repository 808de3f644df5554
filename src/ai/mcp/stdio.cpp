/*
 * Moves bytes between the descriptors and the event loop on two detached threads, with
 * Backpressure counting what is in flight. A read line is counted until the loop takes it up, an
 * answer from queueing until it is written or dropped. Only the reader waits on these counts; the
 * writer and the loop must keep going, since their progress is what lowers them.
 */
#include "ai/mcp/stdio.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

#include "base/thread_name.hpp"
#include "base/write_all.hpp"

namespace marlinth::ai::mcp {
namespace {

// One read's worth; lines longer than this arrive in several.
constexpr size_t kReadPiece = 64 * 1024;

}  // namespace

// Both counts must be under their limits. They are checked before a read, not for each line, so
// the lines of one piece can carry them past: with 1023 calls open, another piece is still read.
void Backpressure::wait_to_read() {
  std::unique_lock lock(mutex_);
  may_read_.wait(
      lock, [this] { return requests_ < kMaxRequestsInProgress && held_bytes_ < kMaxHeldBytes; });
}

void Backpressure::hold_bytes(size_t bytes) {
  std::lock_guard lock(mutex_);
  held_bytes_ += bytes;
}

void Backpressure::release_bytes(size_t bytes) {
  {
    std::lock_guard lock(mutex_);
    // Capped because the count is unsigned: releasing 10 with 4 held gives 0 instead of wrapping
    // to a huge number that would block reading.
    held_bytes_ -= std::min(bytes, held_bytes_);
  }
  may_read_.notify_all();
}

void Backpressure::start_request() {
  std::lock_guard lock(mutex_);
  ++requests_;
}

void Backpressure::finish_request() {
  {
    std::lock_guard lock(mutex_);
    if (requests_ > 0) --requests_;
  }
  may_read_.notify_all();
}

void start_input_reader(int fd, Backpressure& backpressure, InputEvents events) {
  std::thread([fd, &backpressure, events = std::move(events)] {
    base::set_thread_name("mcp standard input");
    LineReader reader;
    const auto sink = [&](const LineEvent& event) {
      // Counted before the line is handed on. Otherwise the loop could release it first, the cap
      // would swallow that release, and the bytes would stay counted.
      backpressure.hold_bytes(event.line.size());
      events.line(event.kind, std::string(event.line));
    };
    std::array<char, kReadPiece> buffer{};
    for (;;) {
      backpressure.wait_to_read();
      const ssize_t got = ::read(fd, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      // Zero is the end of input; other read errors end the input the same way.
      if (got <= 0) break;
      reader.feed({buffer.data(), static_cast<size_t>(got)}, sink);
    }
    // Comes before `ended`, so a last line passed on here is still handled.
    reader.finish(sink);
    events.ended();
  }).detach();
}

OutputWriter::OutputWriter(int fd, Backpressure& backpressure, Failed failed)
    : fd_(fd), backpressure_(backpressure), failed_(std::move(failed)) {
  std::thread([this] { run(); }).detach();
}

void OutputWriter::write(std::string line, std::string_view what) {
  backpressure_.hold_bytes(line.size());
  {
    std::lock_guard lock(mutex_);
    // After a failed write nobody empties the queue, so the line is dropped and its bytes given
    // back.
    if (broken_) {
      backpressure_.release_bytes(line.size());
      return;
    }
    lines_.emplace_back(std::move(line), what);
  }
  queued_.notify_one();
}

void OutputWriter::drain(std::chrono::steady_clock::duration patience) {
  std::unique_lock lock(mutex_);
  // The line being written has already left the queue, so an empty queue alone does not mean that
  // everything is out.
  emptied_.wait_for(lock, patience, [this] { return broken_ || (lines_.empty() && !writing_); });
}

void OutputWriter::run() {
  base::set_thread_name("mcp standard output");
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return !lines_.empty(); });
    auto [line, what] = std::move(lines_.front());
    lines_.pop_front();
    writing_ = true;
    // Unlocked during the write, which may block for long; the event loop needs this mutex to
    // queue answers.
    lock.unlock();
    const bool written = base::write_all(fd_, line);
    // Saved at once, because later calls may overwrite errno.
    const int error = errno;
    backpressure_.release_bytes(line.size());
    lock.lock();
    writing_ = false;
    if (!written) {
      broken_ = true;
      for (const auto& [unwritten, _] : lines_) backpressure_.release_bytes(unwritten.size());
      lines_.clear();
      emptied_.notify_all();
      // Unlocked first, so the callback cannot deadlock by calling back into the writer.
      lock.unlock();
      failed_(std::strerror(error), what);
      return;
    }
    if (lines_.empty()) emptied_.notify_all();
  }
}

}  // namespace marlinth::ai::mcp
