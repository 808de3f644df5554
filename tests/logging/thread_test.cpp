// Starting named threads with their own signal stacks.

#include <pthread.h>
#include <signal.h>

#include <thread>

#include <gtest/gtest.h>

#include "base/thread_name.hpp"
#include "logging/thread.hpp"

namespace marlinth::logging {
namespace {

TEST(Thread, StartedThreadIsNamedAndHasSignalStack) {
  std::optional<std::string> full;
  char system[32] = {};
  stack_t stack{};
  start_thread("session client 12 sender", [&] {
    full = base::thread_name();
    ::pthread_getname_np(::pthread_self(), system, sizeof system);
    ::sigaltstack(nullptr, &stack);
  }).join();
  EXPECT_EQ(full, "session client 12 sender");
  EXPECT_STREQ(system, "session client ");
  EXPECT_EQ(stack.ss_flags & SS_DISABLE, 0);
  EXPECT_GT(stack.ss_size, 0u);  // ours, or the one the address sanitizer set up first
}

// A stack kept until the process ends is the thread's as any other is.
TEST(Thread, AStackKeptUntilTheProcessEndsIsTheThreads) {
  stack_t stack{};
  std::thread([&] {
    ensure_signal_stack(StackLife::UntilProcessEnds);
    ::sigaltstack(nullptr, &stack);
  }).join();
  EXPECT_EQ(stack.ss_flags & SS_DISABLE, 0);
  EXPECT_GT(stack.ss_size, 0u);
}

}  // namespace
}  // namespace marlinth::logging
