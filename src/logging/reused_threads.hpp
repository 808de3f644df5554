#pragma once
// Threads kept for the next job once theirs is done. A server that gives each
// connection a thread of its own would otherwise start one (its stack, its
// signal stack, its allocator arena) before it could read a byte; a command
// that opens a connection, asks once and goes paid for that every time.
//
// A thread whose job is done waits `idle_for` for another one and then ends;
// at most `kept` wait at once, so a burst of connections leaves no crowd of
// idle threads behind. Each job runs under its own name (start_thread).
//
//   logging::ReusedThreads client_threads(4, std::chrono::seconds(10));
//   client_threads.run("client-7-receiver", [connection = ...]() mutable { ... });

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace marlinth::logging {

class ReusedThreads {
 public:
  ReusedThreads(size_t kept, std::chrono::milliseconds idle_for);

  // Runs `body` on a waiting thread, or on a new one (std::system_error when
  // none can start, as from start_thread). Never waits for a job.
  void run(std::string name, std::move_only_function<void()> body);

  // How many threads wait for a job now.
  size_t waiting() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace marlinth::logging
