#pragma once
// Standard input and output for the server, each on a thread of its own so
// the event loop never blocks on them.
//
// The reader reads pieces, cuts them into lines (line_reader.hpp) and hands
// each line on; the writer writes queued answer lines in order. Between them
// `Backpressure` stops reading while kMaxRequestsInProgress calls are in
// progress or kMaxHeldBytes of read lines and unwritten answers are held, so
// an agent that writes faster than it reads cannot make the server grow
// without bound. Neither thread is ever joined: the process ends with
// `_exit` while the reader may still block in read(2).

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "ai/mcp/line_reader.hpp"

namespace marlinth::ai::mcp {

// Calls in progress, each holding a request and maybe a thread; far more than
// an agent keeps open, few enough that their answers stay small.
inline constexpr size_t kMaxRequestsInProgress = 1024;
// Lines read but not handled and answers not yet written.
inline constexpr size_t kMaxHeldBytes = size_t{64} << 20;
// How long the end of the server waits for its last answers to be written.
inline constexpr std::chrono::seconds kFlushPatience{10};

class Backpressure {
 public:
  void wait_to_read();
  void hold_bytes(size_t bytes);
  void release_bytes(size_t bytes);
  void start_request();
  void finish_request();

 private:
  std::mutex mutex_;
  std::condition_variable may_read_;
  size_t held_bytes_ = 0;
  size_t requests_ = 0;
};

struct InputEvents {
  std::function<void(LineEvent::Kind kind, std::string line)> line;  // from the reader thread
  std::function<void()> ended;                                       // end of input or a read error
};

// Starts the reader thread on `fd`.
void start_input_reader(int fd, Backpressure& backpressure, InputEvents events);

class OutputWriter {
 public:
  // `failed` is called once, on the writer thread, with the system's text
  // for the first write that fails and the `what` of its line; nothing is
  // written after it.
  using Failed = std::function<void(std::string error, std::string_view what)>;
  OutputWriter(int fd, Backpressure& backpressure, Failed failed);
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;

  // Queues `line`; `what` says what it is, for the failure ("sending
  // initialize response"), and must outlive the writer.
  void write(std::string line, std::string_view what);
  // Waits until every queued line is written, a write failed, or `patience`
  // has passed.
  void drain(std::chrono::steady_clock::duration patience);

 private:
  void run();

  int fd_;
  Backpressure& backpressure_;
  Failed failed_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable emptied_;
  std::deque<std::pair<std::string, std::string_view>> lines_;
  bool writing_ = false;
  bool broken_ = false;
};

}  // namespace marlinth::ai::mcp
