// Threads kept for the next job: reused, renamed, bounded, and gone when idle.

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/thread_name.hpp"
#include "logging/reused_threads.hpp"

namespace marlinth::logging {
namespace {

using namespace std::chrono_literals;

// Polls `done` until it holds or a generous deadline passes.
template <typename Done>
bool eventually(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

struct Seen {
  std::thread::id thread;
  std::optional<std::string> name;
};

Seen run_and_look(ReusedThreads& threads, std::string name) {
  std::promise<Seen> seen;
  auto result = seen.get_future();
  threads.run(std::move(name), [&seen] {
    seen.set_value(Seen{std::this_thread::get_id(), base::thread_name()});
  });
  return result.get();
}

TEST(ReusedThreads, NextJobRunsOnTheWaitingThreadUnderItsOwnName) {
  ReusedThreads threads(1, 10s);
  const Seen first = run_and_look(threads, "client-1-receiver");
  ASSERT_TRUE(eventually([&] { return threads.waiting() == 1; }));
  const Seen second = run_and_look(threads, "client-2-receiver");
  EXPECT_EQ(first.thread, second.thread);
  EXPECT_EQ(first.name, "client-1-receiver");
  EXPECT_EQ(second.name, "client-2-receiver");
}

TEST(ReusedThreads, AJobsCapturesGoWhenItEnds) {
  // A connection moved into a job must close when the job is done, not when
  // its thread takes the next one.
  ReusedThreads threads(1, 10s);
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> watch = held;
  threads.run("job", [held = std::move(held)] {});
  EXPECT_TRUE(eventually([&] { return watch.expired() && threads.waiting() == 1; }));
}

TEST(ReusedThreads, JobsThatArriveTogetherGetThreadsOfTheirOwn) {
  ReusedThreads threads(1, 10s);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> first_started;
  std::promise<void> second_started;
  threads.run("first", [&first_started, released] {
    first_started.set_value();
    released.wait();
  });
  threads.run("second", [&second_started, released] {
    second_started.set_value();
    released.wait();
  });
  // Both run at once: neither waits for the other's thread.
  EXPECT_EQ(first_started.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(second_started.get_future().wait_for(10s), std::future_status::ready);
  release.set_value();
  // Only `kept` of them stay for more.
  EXPECT_TRUE(eventually([&] { return threads.waiting() == 1; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(threads.waiting(), 1u);
}

TEST(ReusedThreads, AnIdleThreadEnds) {
  ReusedThreads threads(2, 20ms);
  (void)run_and_look(threads, "job");
  EXPECT_TRUE(eventually([&] { return threads.waiting() == 0; }));
  // And a later job starts a thread anew.
  EXPECT_EQ(run_and_look(threads, "later").name, "later");
}

TEST(ReusedThreads, AJobRunsWhenItsMakerIsGone) {
  std::promise<void> ran;
  {
    ReusedThreads threads(1, 10s);
    (void)run_and_look(threads, "first");
    ASSERT_TRUE(eventually([&] { return threads.waiting() == 1; }));
    threads.run("second", [&ran] { ran.set_value(); });
  }
  EXPECT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
}

}  // namespace
}  // namespace marlinth::logging
