#pragma once
// Text search for clients, on the thread "searcher": the serve loop takes a
// snapshot of the text when it handles a request (a cheap copy of shared
// lines) and hands it over as a `SearchJob`; the searcher runs the search and
// puts the answer straight into the client's queue. The loop never waits for
// a search.
//
// A client typing a pattern sends a search per key. Only its latest one is
// worth running: each client has at most one waiting job, and a newer one
// replaces it (the older goes unanswered), so jobs and their snapshots cannot
// pile up behind a slow search.
//
// Once searches stop for a while (kQuietBeforeReturn, as for output), the
// searcher hands the memory they freed back to the system.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "base/error.hpp"
#include "session/client_queue.hpp"
#include "vt/search.hpp"
#include "vt/text.hpp"

namespace marlinth::session {

// How long the searcher waits for room in a client's queue for an answer.
inline constexpr std::chrono::seconds kSearchAnswerDeadline{1};

struct SearchJob {
  ClientId client;
  EventSender sender;  // a clone of the client's queue sender
  uint32_t id = 0;
  vt::SearchQuery query;
  vt::TextLines text;
};

// The jobs waiting for the searcher, at most one per client.
class SearchQueue {
 public:
  // Queues the job at the end, dropping a waiting job of the same client.
  // After `close` the job is dropped.
  void submit(SearchJob job);
  // Every waiting job, in order; waits while there are none. Empty once
  // closed.
  std::deque<SearchJob> take_all();
  // Waits up to `quiet` for a job; true when none came and the queue is
  // still open.
  bool stays_quiet(std::chrono::milliseconds quiet);
  // Drops the waiting jobs; `take_all` and `stays_quiet` return at once from
  // now on.
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<SearchJob> jobs_;
  bool closed_ = false;
};

// The answer to one job: matches or the pattern's error text.
ipc::session::event::SearchResults run_search(const SearchJob& job);

// The searcher thread with its queue. Most sessions are never searched, so
// the thread starts with the first job. Dropping it closes the queue and waits
// for the thread, which ends after the search it is running (its answer
// waits at most `kSearchAnswerDeadline`).
class Searcher {
 public:
  Searcher() = default;
  ~Searcher();
  Searcher(const Searcher&) = delete;
  Searcher& operator=(const Searcher&) = delete;

  // Queues the job, starting the thread first if it is not running; the
  // error of a thread that cannot start, with the job dropped (the next job
  // tries again).
  [[nodiscard]] base::Status submit(SearchJob job);

 private:
  std::shared_ptr<SearchQueue> queue_ = std::make_shared<SearchQueue>();
  std::thread thread_;
};

}  // namespace marlinth::session
