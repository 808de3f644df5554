// Starting named threads with their own signal stacks.

#include <pthread.h>
#include <signal.h>

#include <gtest/gtest.h>

#include "base/thread_name.hpp"
#include "logging/thread.hpp"

namespace marlinth::logging {
namespace {

TEST(Thread, SystemNameIsCutOnCharacterBoundary) {
  struct Case {
    std::string_view name, system;
  };
  for (auto [name, system] : std::initializer_list<Case>{
           {"pty reader", "pty reader"},
           {"exactly 15 byte", "exactly 15 byte"},
           {"session client 12 sender", "session client "},
           {"fourteen bytes\xc3\xa9", "fourteen bytes"},  // é would end at byte 16
           {"fifteen bytes \xc3\xa9", "fifteen bytes "},  // é starts at byte 15
           {"", ""},
       }) {
    EXPECT_EQ(base::system_thread_name(name), system) << name;
  }
}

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

TEST(Thread, NamesBelongToTheirThread) {
  base::set_thread_name("test main", base::SystemName::Keep);
  std::optional<std::string> seen_by_other = "unset";
  std::thread([&] { seen_by_other = base::thread_name(); }).join();
  EXPECT_EQ(seen_by_other, std::nullopt);
  EXPECT_EQ(base::thread_name(), "test main");
}

}  // namespace
}  // namespace marlinth::logging
