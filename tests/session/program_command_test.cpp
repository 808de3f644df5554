/*
 * Checks how changes to a program's environment and arguments are recorded on a ProgramCommand,
 * and how they combine with the host's variables when the final list is built. Plain changes come
 * first, then joining a folder to PATH, then finding the client in folder trees made on disk. Most
 * checks read the recorded change through program_env, where an empty EnvLookup means the command
 * says nothing about that name.
 */
#include "session/program_command.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pty_support.hpp"
#include "session/client_program.hpp"
#include "support/env_guard.hpp"
#include "support/text_files.hpp"

namespace marlinth::session {
namespace {

using test_support::EnvGuard;
using testing::TempDir;

// Each match overwrites the one before, so with duplicate entries the last is returned. The "=" is
// part of the match: looking for A finds A=1 but not AB=1.
std::optional<std::string> lookup(const std::vector<std::string>& env, std::string_view name) {
  std::optional<std::string> found;
  for (const auto& entry : env)
    if (entry.starts_with(std::string(name) + "=")) found = entry.substr(name.size() + 1);
  return found;
}

TEST(ProgramCommand, LastChangeWinsAndDefaultsYieldToEverything) {
  ProgramCommand command;
  set_env(command, "A", "1");
  default_env(command, "A", "default");
  default_env(command, "B", "default");
  remove_env(command, "C");
  set_env(command, "D", "x");
  remove_env(command, "D");
  set_env(command, "E", "first");
  set_env(command, "E", "second");

  EXPECT_EQ(program_env(command, "A"), (EnvLookup{EnvLookup::Kind::Set, "1"}));
  EXPECT_EQ(program_env(command, "B"), (EnvLookup{EnvLookup::Kind::Set, "default"}));
  EXPECT_EQ(program_env(command, "D"), (EnvLookup{EnvLookup::Kind::Removed, ""}));
  EXPECT_EQ(program_env(command, "a"), EnvLookup{});  // names are case-sensitive

  // The host supplies B and E as well: even a default recorded on the command beats the host's
  // value. C is dropped because the command removed it, and KEEP passes through.
  auto env = program_environment(command, {"C=host", "B=host", "KEEP=1", "E=host"});
  EXPECT_EQ(lookup(env, "A"), "1");
  EXPECT_EQ(lookup(env, "B"), "default");
  EXPECT_EQ(lookup(env, "C"), std::nullopt);
  EXPECT_EQ(lookup(env, "D"), std::nullopt);
  EXPECT_EQ(lookup(env, "E"), "second");
  EXPECT_EQ(lookup(env, "KEEP"), "1");

  auto replaced = set_program_args(command, {"-l", "x"});
  EXPECT_EQ(replaced.args, (std::vector<std::string>{"-l", "x"}));
  EXPECT_EQ(replaced.env, command.env);
}

TEST(ProgramCommand, AddToPath) {
  EnvGuard env;
  env.set("PATH", "/usr/bin:/bin");
  struct Case {
    std::vector<EnvChange> changes;
    std::string_view folder;
    std::optional<EnvLookup> expected;  // none: the command is unchanged
  };
  // Extra slashes don't matter, so /bin/ and //usr//bin count as present. Path and path count as
  // PATH, and the last change decides: after /a then /b, adding /b does nothing. A removed PATH
  // becomes just /c with no leading colon, the empty entry in /a::/b survives, and a folder
  // containing a colon would read as two entries.
  for (const auto& c : std::initializer_list<Case>{
           {{}, "/opt/x/bin", EnvLookup{EnvLookup::Kind::Set, "/usr/bin:/bin:/opt/x/bin"}},
           {{}, "/bin/", std::nullopt},
           {{}, "//usr//bin", std::nullopt},
           {{{"Path", "/a::/b"}}, "/c", EnvLookup{EnvLookup::Kind::Set, "/a::/b:/c"}},
           {{{"path", std::nullopt}}, "/c", EnvLookup{EnvLookup::Kind::Set, "/c"}},
           {{{"PATH", "/a"}, {"path", "/b"}}, "/b", std::nullopt},
           {{}, "/has:colon", std::nullopt},
       }) {
    ProgramCommand command;
    command.env = c.changes;
    auto changed = add_to_path(command, c.folder);
    if (!c.expected) {
      EXPECT_EQ(changed.env, command.env) << c.folder;
    } else {
      // The new value is appended as one more change, named PATH however the earlier ones were
      // spelled.
      EXPECT_EQ(changed.env.size(), command.env.size() + 1) << c.folder;
      EXPECT_EQ(program_env(changed, "PATH"), *c.expected) << c.folder;
    }
  }
}

TEST(ClientProgram, BesideTheExecutableOrInTheOuterBundle) {
  TempDir dir;
  auto plain = dir.path() / "plain";
  test_support::put_file(plain / "marlinth", "#!/bin/sh\n");
  auto plain_command = add_client_program({}, plain / "marlinth-session");
  EXPECT_EQ(program_env(plain_command, "MARLINTH_CLI"),
            (EnvLookup{EnvLookup::Kind::Set, (plain / "marlinth").string()}));

  // A folder of that name is not the client.
  std::filesystem::create_directories(dir.path() / "folder" / "marlinth");
  EXPECT_TRUE(add_client_program({}, dir.path() / "folder" / "marlinth-session").env.empty());

  auto contents = dir.path() / "Outer.app" / "Contents";
  // One bundle is nested inside another here; the outer Contents must be found, although the inner
  // one is nearer.
  auto exe = contents / "Helpers" / "Inner.app" / "Contents" / "MacOS" / "marlinth-session";
  test_support::put_file(contents / "MacOS" / "marlinth", "#!/bin/sh\n");
  std::filesystem::create_directories(contents / "Resources" / "bin");
  EXPECT_EQ(app_bundle_contents(exe), contents);
  EXPECT_EQ(app_bundle_contents(plain / "marlinth-session"), std::nullopt);

  EnvGuard env;
  env.set("PATH", "/bin");
  auto bundled = add_client_program({}, exe);
  EXPECT_EQ(program_env(bundled, "MARLINTH_CLI"),
            (EnvLookup{EnvLookup::Kind::Set, (contents / "MacOS" / "marlinth").string()}));
  EXPECT_EQ(program_env(bundled, "PATH"),
            (EnvLookup{EnvLookup::Kind::Set, "/bin:" + (contents / "Resources" / "bin").string()}));

  // With the folder already on the host's PATH, no change is recorded and the lookup stays empty.
  env.set("PATH", (contents / "Resources" / "bin").string());
  EXPECT_EQ(program_env(add_client_program({}, exe), "PATH"), EnvLookup{});
}

}  // namespace
}  // namespace marlinth::session
