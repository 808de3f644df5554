#include <gtest/gtest.h>

#include "config/load/outside_programs.hpp"
#include "config/load_fixtures/scratch.hpp"

namespace marlinth::config {
namespace {

using testing::EnvGuard;
using testing::Scratch;

TEST(LoadOutsidePrograms, ReadsTheSettingAtEachCall) {
  Scratch scratch;
  EnvGuard env;
  env.set("MARLINTH_CONFIG", std::nullopt);
  env.set("XDG_CONFIG_HOME", scratch.path("xdg").string());
  env.set("HOME", scratch.path("home").string());
  EXPECT_FALSE(outside_programs_allowed());
  scratch.write("xdg/marlinth/config.toml", "[control]\noutside_programs = true\n");
  EXPECT_TRUE(outside_programs_allowed());
  scratch.write("xdg/marlinth/config.toml", "[control]\noutside_programs = false\n");
  EXPECT_FALSE(outside_programs_allowed());

  env.set("MARLINTH_CONFIG",
          scratch.write("named.toml", "control.outside_programs = true\n").string());
  EXPECT_TRUE(outside_programs_allowed());
  env.set("MARLINTH_CONFIG", "");
  EXPECT_FALSE(outside_programs_allowed());
}

TEST(LoadOutsidePrograms, NoHomeFolderMeansNo) {
  EnvGuard env;
  env.set("MARLINTH_CONFIG", std::nullopt);
  env.set("XDG_CONFIG_HOME", std::nullopt);
  env.set("HOME", std::nullopt);
  EXPECT_FALSE(outside_programs_allowed());
}

}  // namespace
}  // namespace marlinth::config
