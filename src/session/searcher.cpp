/*
 * Runs text searches off the serve loop's thread: submitted jobs wait in a queue, one worker loop
 * takes them out in batches, searches the text carried in each job and offers the answer to that
 * job's own sender. The queue's mutex guards both the waiting jobs and the closed flag. Closing
 * the queue is what ends the worker, so it has to come before the join.
 */
#include "session/searcher.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "logging/thread.hpp"
#include "session/memory_return.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::session {

namespace {

ipc::session::Point wire_point(const vt::Point& point) {
  // Columns of found text come from 16-bit text columns, so they fit.
  return {point.line.value, static_cast<uint16_t>(point.column.value)};
}

void search_worker(SearchQueue& queue) {
  for (;;) {
    auto batch = queue.take_all();
    // An empty batch means the queue was closed, since `take_all` keeps waiting while it is open
    // and empty.
    if (batch.empty()) return;
    for (auto& job : batch) {
      auto answer = run_search(job);
      (void)offer_until(job.sender, std::move(answer), LoopClock::now() + kSearchAnswerDeadline);
    }
    // Once per run of searches, as a client types a pattern key by key.
    if (queue.stays_quiet(kQuietBeforeReturn)) return_free_memory();
  }
}

}  // namespace

void SearchQueue::submit(SearchJob job) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  // Only a job still waiting is replaced; one the worker has already taken runs on and is answered
  // too.
  std::erase_if(jobs_, [&](const SearchJob& waiting) { return waiting.client == job.client; });
  jobs_.push_back(std::move(job));
  ready_.notify_one();
}

std::deque<SearchJob> SearchQueue::take_all() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return closed_ || !jobs_.empty(); });
  return std::exchange(jobs_, {});
}

bool SearchQueue::stays_quiet(std::chrono::milliseconds quiet) {
  std::unique_lock lock(mutex_);
  // `wait_for` gives the predicate's last value: false only when the time ran out with the queue
  // open and empty.
  return !ready_.wait_for(lock, quiet, [&] { return closed_ || !jobs_.empty(); });
}

void SearchQueue::close() {
  // Declared outside the lock's scope, so the dropped jobs and their text are destroyed after the
  // mutex is released.
  std::deque<SearchJob> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped = std::exchange(jobs_, {});
  }
  ready_.notify_all();
}

ipc::session::event::SearchResults run_search(const SearchJob& job) {
  const auto result = vt::VtTerminal::search(job.text, job.query);
  if (const auto* error = std::get_if<std::string>(&result)) return {job.id, {}, false, *error};
  const auto& found = std::get<vt::SearchMatches>(result);
  ipc::session::event::SearchResults answer{job.id, {}, found.truncated, std::nullopt};
  answer.matches.reserve(found.matches.size());
  for (const auto& match : found.matches)
    answer.matches.push_back({wire_point(match.start), wire_point(match.end)});
  return answer;
}

base::Status Searcher::submit(SearchJob job) {
  if (!thread_.joinable()) {
    try {
      // The thread holds its own reference to the queue, which keeps it alive for as long as the
      // worker uses it.
      thread_ = logging::start_thread("searcher", [queue = queue_] { search_worker(*queue); });
    } catch (const std::system_error& error) {
      return std::unexpected(base::os_error(error.code().value()));
    }
  }
  queue_->submit(std::move(job));
  return {};
}

Searcher::~Searcher() {
  queue_->close();
  if (thread_.joinable()) thread_.join();
}

}  // namespace marlinth::session
