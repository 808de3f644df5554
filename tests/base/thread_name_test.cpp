// Thread names: ours in full, the system's cut to what pthread keeps.

#include "base/thread_name.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace marlinth::base {
namespace {

TEST(ThreadName, SystemNameIsCutOnCharacterBoundary) {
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
    EXPECT_EQ(system_thread_name(name), system) << name;
  }
}

TEST(ThreadName, NamesBelongToTheirThread) {
  set_thread_name("test main", SystemName::Keep);
  std::optional<std::string> seen_by_other = "unset";
  std::thread([&] { seen_by_other = thread_name(); }).join();
  EXPECT_EQ(seen_by_other, std::nullopt);
  EXPECT_EQ(thread_name(), "test main");
}

}  // namespace
}  // namespace marlinth::base
