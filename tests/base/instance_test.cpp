/*
 * Checks which names an instance may have: letters, digits, '_' and '-' pass, while an empty name,
 * a dot, a space, a slash or a non-ASCII byte is refused.
 */
#include "base/instance.hpp"

#include <gtest/gtest.h>

namespace marlinth::base {
namespace {

TEST(Instance, NameRules) {
  struct Case {
    std::string_view name;
    bool valid;
  };
  // The length limit lies between the second and third rows: 16 characters pass, 17 don't.
  for (auto [name, valid] : std::initializer_list<Case>{{"dev_2-A", true},
                                                        {"abcdefghijklmnop", true},
                                                        {"abcdefghijklmnopq", false},
                                                        {"", false},
                                                        {"a.b", false},
                                                        {"a b", false},
                                                        {"caf\xc3\xa9", false},
                                                        {"../x", false}}) {
    EXPECT_EQ(is_valid_instance_name(name), valid) << name;
  }
}

}  // namespace
}  // namespace marlinth::base
