#include <gtest/gtest.h>

#include "config/load/outside_programs.hpp"
#include "config/load_fixtures/scratch.hpp"

namespace marlinth::config {
namespace {

using testing::EnvGuard;
using testing::Scratch;

bool allowed() {
  return read_outside_programs().allowed;
}

TEST(LoadOutsidePrograms, ReadsTheSettingAtEachCall) {
  Scratch scratch;
  EnvGuard env;
  env.set("MARLINTH_CONFIG", std::nullopt);
  env.set("XDG_CONFIG_HOME", scratch.path("xdg").string());
  env.set("HOME", scratch.path("home").string());
  EXPECT_FALSE(allowed());
  scratch.write("xdg/marlinth/config.toml", "[control]\noutside_programs = true\n");
  EXPECT_TRUE(allowed());
  scratch.write("xdg/marlinth/config.toml", "[control]\noutside_programs = false\n");
  EXPECT_FALSE(allowed());

  env.set("MARLINTH_CONFIG",
          scratch.write("named.toml", "control.outside_programs = true\n").string());
  EXPECT_TRUE(allowed());
  env.set("MARLINTH_CONFIG", "");
  EXPECT_FALSE(allowed());
}

TEST(LoadOutsidePrograms, NoHomeFolderMeansNo) {
  EnvGuard env;
  env.set("MARLINTH_CONFIG", std::nullopt);
  env.set("XDG_CONFIG_HOME", std::nullopt);
  env.set("HOME", std::nullopt);
  EXPECT_FALSE(allowed());
}

// Off because the settings could not be read is told apart from off as
// written, with the first problem that hid the setting.
TEST(LoadOutsidePrograms, SettingsThatCouldNotBeReadAreNamed) {
  struct Case {
    const char* name;
    const char* text;
    // The file the problem is in and what follows its name; none: off as
    // written.
    std::optional<std::pair<const char*, std::string>> unread;
  };
  const Case cases[] = {
      {"control table twice",
       "[control]\noutside_programs = true\n[control]\n",
       {{"config.toml",
         ":3:2: error: the table is defined twice `control`; keeping the last good config"}}},
      {"wrong type",
       "[control]\noutside_programs = \"yes\"\n",
       {{"config.toml",
         ":2:20: error: control.outside_programs must be true or false, not \"yes\"; using the "
         "default, false"}}},
      {"include that can't be read",
       "include = [\"missing.toml\"]\n",
       {{"missing.toml", ": error: can't read it: No such file or directory (os error 2)"}}},
      {"off as written", "[control]\noutside_programs = false\n", std::nullopt},
      {"a problem elsewhere", "[font]\nsize = \"big\"\n", std::nullopt},
      {"an unknown key", "[control]\noutside = true\n", std::nullopt},
  };
  for (const Case& c : cases) {
    Scratch scratch;
    EnvGuard env;
    env.set("MARLINTH_CONFIG", scratch.write("config.toml", c.text).string());
    const OutsidePrograms read = read_outside_programs();
    EXPECT_FALSE(read.allowed) << c.name;
    std::optional<std::string> unread;
    if (c.unread) unread = scratch.path(c.unread->first).string() + c.unread->second;
    EXPECT_EQ(read.unread, unread) << c.name;
  }
}

}  // namespace
}  // namespace marlinth::config
