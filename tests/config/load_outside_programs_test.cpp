/*
 * Checks how the control.outside_programs setting is read from the settings files, both afresh at
 * each call and through KeptOutsidePrograms, which holds on to the answer between calls. Each test
 * points the environment at files in a scratch folder, asks for the setting, then changes a file
 * or a variable and asks again. The tests also pin the text that explains why the setting could
 * not be read, and the list of files the answer depends on. The outcome is off unless a readable
 * file says true.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

#include "config/load/kept_outside_programs.hpp"
#include "config/load/locations.hpp"
#include "config/load/outside_programs.hpp"
#include "config/load_fixtures/scratch.hpp"
#include "support/env_guard.hpp"

namespace marlinth::config {
namespace {

using test_support::EnvGuard;
using testing::Scratch;

// Reads everything again at each call and drops the reason in `unread`, for tests that only care
// about yes or no.
bool allowed() {
  return read_outside_programs().allowed;
}

TEST(LoadOutsidePrograms, ReadsTheSettingAtEachCall) {
  Scratch scratch;
  EnvGuard env;
  env.set("MARLINTH_CONFIG", std::nullopt);
  env.set("XDG_CONFIG_HOME", scratch.path("xdg").string());
  env.set("HOME", scratch.path("home").string());
  // Neither folder holds a settings file yet, and a missing file means off.
  EXPECT_FALSE(allowed());
  scratch.write("xdg/marlinth/config.toml", "[control]\noutside_programs = true\n");
  EXPECT_TRUE(allowed());
  scratch.write("xdg/marlinth/config.toml", "[control]\noutside_programs = false\n");
  EXPECT_FALSE(allowed());

  // The named file says true while the XDG one still says false, so a yes shows that the named
  // file is the one used.
  env.set("MARLINTH_CONFIG",
          scratch.write("named.toml", "control.outside_programs = true\n").string());
  EXPECT_TRUE(allowed());
  // An empty variable counts as unset, so the answer comes from the XDG file again, which was last
  // written as false.
  env.set("MARLINTH_CONFIG", "");
  EXPECT_FALSE(allowed());
}

// With all three variables unset there is no settings path at all, which has to give a plain no
// and not a failure.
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
  // The first row says true before the table is repeated, yet the answer is no: a file that does
  // not parse gives no setting. In the second row the column is that of the value:
  // "outside_programs" takes 16 characters and " = " three more, so "yes" starts at 20. The last
  // three rows expect no reason, since a problem with some other key does not hide this setting.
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
    // Put together here because the scratch folder's path, which begins each message, is known
    // only at run time.
    if (c.unread) unread = scratch.path(c.unread->first).string() + c.unread->second;
    EXPECT_EQ(read.unread, unread) << c.name;
  }
}

// The kept setting follows every file it came from. Kept without a settling
// time, so only the files' stamps tell it to read them again.
TEST(LoadOutsidePrograms, TheKeptSettingFollowsItsFiles) {
  // An empty `included` means more.toml is not written before the first read. `change` then edits
  // the scratch folder between the two reads, and `before` and `after` are the answers expected on
  // either side of it.
  struct Case {
    const char* name;
    const char* settings;
    std::optional<const char*> included;
    bool before;
    std::function<void(const Scratch&)> change;
    bool after;
  };
  const auto write = [](const char* name, const char* text) {
    // Captures by copy, because the returned function runs after write() has returned and its
    // parameters are gone.
    return [=](const Scratch& scratch) { scratch.write(name, text); };
  };
  // The last row needs a file that could not be read to be watched as well: more.toml is missing
  // at the first read, and its appearance is the only thing that changes.
  const Case cases[] = {
      {"settings rewritten", "control.outside_programs = true\n", std::nullopt, true,
       write("config.toml", "control.outside_programs = false\n"), false},
      {"settings replaced", "control.outside_programs = false\n", std::nullopt, false,
       [](const Scratch& scratch) {
         // Written under another name and then renamed over the settings, so config.toml becomes a
         // different file and is not the old one with new text.
         scratch.write("next.toml", "control.outside_programs = true\n");
         std::filesystem::rename(scratch.path("next.toml"), scratch.path("config.toml"));
       },
       true},
      {"settings removed", "control.outside_programs = true\n", std::nullopt, true,
       [](const Scratch& scratch) { std::filesystem::remove(scratch.path("config.toml")); }, false},
      {"included file changed", "include = [\"more.toml\"]\n", "control.outside_programs = true\n",
       true, write("more.toml", "[control]\noutside_programs = false\n"), false},
      {"included file appears", "include = [\"more.toml\"]\n", std::nullopt, false,
       write("more.toml", "control.outside_programs = true\n"), true},
  };
  for (const Case& c : cases) {
    Scratch scratch;
    EnvGuard env;
    env.set("MARLINTH_CONFIG", scratch.write("config.toml", c.settings).string());
    if (c.included) scratch.write("more.toml", *c.included);
    KeptOutsidePrograms kept(std::chrono::seconds{0});
    EXPECT_EQ(kept.current().allowed, c.before) << c.name;
    c.change(scratch);
    EXPECT_EQ(kept.current().allowed, c.after) << c.name;
    // Asking a third time without a change shows that the new answer is the one now kept.
    EXPECT_EQ(kept.current().allowed, c.after) << c.name << ", asked again";
  }
}

// The files the kept setting stamps at every connection: the settings file,
// the files it includes and the policy files, each named once.
TEST(LoadOutsidePrograms, NamesEachFileItDependsOnOnce) {
  Scratch scratch;
  EnvGuard env;
  const auto settings = scratch.write("config.toml", "include = [\"more.toml\"]\n");
  const auto more = scratch.write("more.toml", "control.outside_programs = true\n");
  env.set("MARLINTH_CONFIG", settings.string());
  const OutsideProgramsRead read = read_outside_programs_and_files();
  EXPECT_TRUE(read.value.allowed);
  std::vector<std::filesystem::path> expected{settings, more};
  // Policy files are expected in the list whether or not they exist on the machine that runs the
  // test.
  for (auto& policy : policy_files()) expected.push_back(std::move(policy));
  for (const auto& file : expected) EXPECT_EQ(std::ranges::count(read.files, file), 1) << file;
  // The counts above show that each expected file is there once; equal sizes then show that no
  // other file is listed.
  EXPECT_EQ(read.files.size(), expected.size());
}

// Another settings file named in the environment is read at once.
TEST(LoadOutsidePrograms, TheKeptSettingFollowsTheSettingsPath) {
  Scratch scratch;
  EnvGuard env;
  // Made with its default settling time and before the variable is set, so the path has to be
  // looked up at each call and not once at the start.
  KeptOutsidePrograms kept;
  env.set("MARLINTH_CONFIG",
          scratch.write("on.toml", "control.outside_programs = true\n").string());
  EXPECT_TRUE(kept.current().allowed);
  // The file on.toml has not changed, so its stamp cannot reveal the switch; only comparing the
  // path can.
  env.set("MARLINTH_CONFIG",
          scratch.write("off.toml", "control.outside_programs = false\n").string());
  EXPECT_FALSE(kept.current().allowed);
}

}  // namespace
}  // namespace marlinth::config
