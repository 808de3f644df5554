#include "logging/reused_threads.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "base/thread_name.hpp"
#include "logging/thread.hpp"

namespace marlinth::logging {

// Outlives the ReusedThreads that made it while any of its threads runs.
struct ReusedThreads::Shared {
  struct Job {
    std::string name;
    std::move_only_function<void()> body;
  };

  size_t kept;
  std::chrono::milliseconds idle_for;
  mutable std::mutex mutex;
  std::condition_variable job_waiting;
  std::deque<Job> jobs;
  size_t waiting = 0;  // threads in `take`, jobs for them in `jobs` or not

  Shared(size_t kept, std::chrono::milliseconds idle_for) : kept(kept), idle_for(idle_for) {}

  // The next job, or none when this thread is to end.
  std::optional<Job> take() {
    std::unique_lock lock(mutex);
    if (waiting >= kept) return std::nullopt;
    ++waiting;
    const bool given = job_waiting.wait_for(lock, idle_for, [this] { return !jobs.empty(); });
    --waiting;
    if (!given) return std::nullopt;
    Job job = std::move(jobs.front());
    jobs.pop_front();
    return job;
  }
};

ReusedThreads::ReusedThreads(size_t kept, std::chrono::milliseconds idle_for)
    : shared_(std::make_shared<Shared>(kept, idle_for)) {}

void ReusedThreads::run(std::string name, std::move_only_function<void()> body) {
  {
    std::lock_guard lock(shared_->mutex);
    // Every job queued already has a waiting thread of its own.
    if (shared_->waiting > shared_->jobs.size()) {
      shared_->jobs.push_back(Shared::Job{std::move(name), std::move(body)});
      shared_->job_waiting.notify_one();
      return;
    }
  }
  start_thread(std::move(name), [shared = shared_, body = std::move(body)]() mutable {
    body();
    // The finished job's captures go before the thread waits.
    body = nullptr;
    while (auto job = shared->take()) {
      base::set_thread_name(job->name);
      job->body();
    }
  }).detach();
}

size_t ReusedThreads::waiting() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->waiting;
}

}  // namespace marlinth::logging
