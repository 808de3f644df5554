// Starting named threads with their own signal stacks.

#include <pthread.h>
#include <signal.h>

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

}  // namespace
}  // namespace marlinth::logging
