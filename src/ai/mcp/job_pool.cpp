#include "ai/mcp/job_pool.hpp"

#include <thread>

#include "base/thread_name.hpp"

namespace marlinth::ai::mcp {

JobPool::JobPool(PanicHook panicked) : panicked_(std::move(panicked)) {}

base::Error JobPool::panicked(uint64_t task, std::optional<std::string_view> message,
                              const PanicHook& hook) {
  if (hook) hook(message);
  if (!message) return base::Error("task " + std::to_string(task) + " panicked");
  return base::Error("task " + std::to_string(task) + " panicked with message " +
                     std::string(*message));
}

void JobPool::submit(Job job) {
  std::lock_guard lock(mutex_);
  queue_.emplace_back(next_task_++, std::move(job));
  // An idle thread counts as idle until it has woken and taken a job, so two
  // jobs queued at once may find the same one: start a thread whenever more
  // jobs wait than idle threads can take, or the second job would wait until
  // the first has finished, perhaps a run waiting for the user for minutes.
  if (queue_.size() <= idle_ || threads_ >= kMaxThreads) {
    ready_.notify_one();
    return;
  }
  // A thread that cannot start leaves the job queued for the next one that
  // does; the server goes on.
  try {
    std::thread([this] { work_loop(); }).detach();
    ++threads_;
  } catch (const std::system_error&) {
  }
}

void JobPool::work_loop() {
  base::set_thread_name("mcp tool call");
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    ready_.wait(lock, [this] { return !queue_.empty(); });
    --idle_;
    auto [task, job] = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    job(task, panicked_);
    lock.lock();
  }
}

}  // namespace marlinth::ai::mcp
