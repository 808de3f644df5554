// The kept answers of the bash version probe, with the real bash copied into
// a temporary folder: kept for a settled file, used instead of the probe, and
// not used once the file is replaced.

#include "session/bash_version_cache.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "pty_support.hpp"
#include "session/launch_rules.hpp"
#include "shells/shell_paths.hpp"

namespace marlinth::session {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr const char* kSystemBash = "/bin/bash";

// Whether the launch rule loads the integration into `program`.
bool integrates(const std::string& program, const std::string& folder) {
  ProgramCommand command;
  command.program = program;
  auto launched = detail::bash_launch(command, folder, shells::shell_paths_for({}, program));
  return program_env(launched, "ENV").kind == EnvLookup::Kind::Set;
}

void keep_by_hand(const std::string& folder, const ProgramIdentity& p, uint32_t major) {
  std::ofstream(folder + "/bash-versions") << fmt::format(
      "{} {} {} {} {} {}\n", p.device, p.inode, p.size, p.modified_ns, p.changed_ns, major);
}

TEST(BashVersionCache, KeepsTheAnswerForASettledBash) {
  if (!fs::exists(kSystemBash)) GTEST_SKIP() << kSystemBash << " is missing";
  TempDir folder;
  const auto identity = program_identity(kSystemBash);
  ASSERT_TRUE(identity);
  EXPECT_FALSE(cached_bash_major(folder.path(), *identity));
  EXPECT_TRUE(integrates(kSystemBash, folder.path()));
  const auto kept = cached_bash_major(folder.path(), *identity);
  ASSERT_TRUE(kept);
  EXPECT_GE(*kept, 4u);
  // A second start finds it and keeps one line for the file.
  EXPECT_TRUE(integrates(kSystemBash, folder.path()));
  std::ifstream file(folder.path() / "bash-versions");
  std::string line;
  size_t lines = 0;
  while (std::getline(file, line)) ++lines;
  EXPECT_EQ(lines, 1u);
}

TEST(BashVersionCache, AKeptAnswerStandsUntilTheFileIsReplaced) {
  if (!fs::exists(kSystemBash)) GTEST_SKIP() << kSystemBash << " is missing";
  TempDir folder;
  const std::string bash = (folder.path() / "bash").string();
  fs::copy_file(kSystemBash, bash);
  const auto copied = program_identity(bash);
  ASSERT_TRUE(copied);
  // Just written: probed, and not kept.
  EXPECT_TRUE(integrates(bash, folder.path()));
  EXPECT_FALSE(cached_bash_major(folder.path(), *copied));
  // A kept answer of bash 3 is believed without a probe...
  keep_by_hand(folder.path(), *copied, 3);
  EXPECT_FALSE(integrates(bash, folder.path()));
  // ...until another file takes the name, as a package manager puts it.
  const std::string next = (folder.path() / "bash.new").string();
  fs::copy_file(kSystemBash, next);
  fs::rename(next, bash);
  ASSERT_NE(program_identity(bash), copied);
  EXPECT_TRUE(integrates(bash, folder.path()));
}

TEST(BashVersionCache, KnowsOnlyElfFilesNamedByAPath) {
  TempDir folder;
  const auto script = folder.path() / "bash";
  std::ofstream(script) << "#!/bin/sh\nexec /bin/bash \"$@\"\n";
  fs::permissions(script, fs::perms::owner_all);
  EXPECT_FALSE(program_identity(script.string()));
  EXPECT_FALSE(program_identity("bash"));
  EXPECT_FALSE(program_identity((folder.path() / "missing").string()));
  EXPECT_FALSE(program_identity(folder.path().string()));
  if (fs::exists(kSystemBash)) {
    EXPECT_TRUE(program_identity(kSystemBash));
  }
}

TEST(BashVersionCache, AnUnreadableFileCountsAsEmpty) {
  if (!fs::exists(kSystemBash)) GTEST_SKIP() << kSystemBash << " is missing";
  TempDir folder;
  const auto identity = program_identity(kSystemBash);
  ASSERT_TRUE(identity);
  const auto& p = *identity;
  const std::string cut =
      fmt::format("{} {} {} {} {} 3", p.device, p.inode, p.size, p.modified_ns, p.changed_ns);
  for (const std::string& text : {cut, "x\n" + cut, cut + " 7\n", std::string("\n\n")}) {
    std::ofstream(folder.path() / "bash-versions") << text;
    EXPECT_FALSE(cached_bash_major(folder.path(), p)) << text;
  }
  EXPECT_TRUE(integrates(kSystemBash, folder.path()));
  EXPECT_TRUE(cached_bash_major(folder.path(), p));
}

}  // namespace
}  // namespace marlinth::session
