#pragma once
// The pool of background threads that runs blocking jobs (tool calls) for
// the event loop. Threads are started as jobs arrive, up to kMaxThreads;
// further jobs wait their turn in order. A finished job's outcome goes back
// through the `done` function the job came with, called on the pool thread
// (the server posts it to its loop).
//
// A job that throws has panicked: the `panicked` hook sees the message first
// (the program writes its crash report there, without ending), and the
// outcome is the failure "task {} panicked with message {}" ("task {}
// panicked" for an exception that is no std::exception). The pool is never
// joined: the process ends with `_exit` while jobs may still block.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.hpp"

namespace marlinth::ai::mcp {

// A job holds its thread while it asks another program something, which
// takes a moment (waits for a person are pauses on the server's loop, not
// jobs); this keeps a flood of calls from starting a thread each.
inline constexpr size_t kMaxThreads = 64;

template <typename T>
using JobOutcome = base::Result<T>;

class JobPool {
 public:
  using PanicHook = std::function<void(std::optional<std::string_view> message)>;
  explicit JobPool(PanicHook panicked);
  JobPool(const JobPool&) = delete;
  JobPool& operator=(const JobPool&) = delete;

  // Runs `work` on a pool thread and hands its outcome to `done` there.
  template <typename T>
  void run(std::function<T()> work, std::function<void(JobOutcome<T>)> done) {
    submit([work = std::move(work), done = std::move(done)](uint64_t task, const PanicHook& hook) {
      done(guarded<T>(task, work, hook));
    });
  }

 private:
  using Job = std::function<void(uint64_t task, const PanicHook&)>;

  template <typename T>
  [[nodiscard]] static JobOutcome<T> guarded(uint64_t task, const std::function<T()>& work,
                                             const PanicHook& hook) {
    try {
      return work();
    } catch (const std::exception& error) {
      return std::unexpected(panicked(task, error.what(), hook));
    } catch (...) {
      return std::unexpected(panicked(task, std::nullopt, hook));
    }
  }
  static base::Error panicked(uint64_t task, std::optional<std::string_view> message,
                              const PanicHook& hook);

  void submit(Job job);
  void work_loop();

  PanicHook panicked_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::pair<uint64_t, Job>> queue_;
  size_t threads_ = 0;
  size_t idle_ = 0;
  uint64_t next_task_ = 1;
};

}  // namespace marlinth::ai::mcp
