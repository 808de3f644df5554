// Putting a file in place whole: folders made, permission bits kept, links
// at the temporary name not followed, nothing left behind on failure.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/edit/write_file.hpp"
#include "support/text_files.hpp"

namespace marlinth::config::edit {
namespace {

namespace fs = std::filesystem;
using test_support::entries_in;
using test_support::mode_bits;
using test_support::put_file;
using test_support::read_file;
using TempDir = test_support::TempFolder;

// The temporary file shares the target's folder, which keeps the later rename within one file
// system. A bare name has no folder part, so `.` stands in for it, and the process id keeps two
// processes from choosing the same name.
TEST(WriteFile, TemporaryNameIsHiddenBesideTheTargetWithThePid) {
  const std::string pid = std::to_string(::getpid());
  EXPECT_EQ(temporary_path("/a/b/config.toml"), fs::path("/a/b/.config.toml." + pid + ".tmp"));
  EXPECT_EQ(temporary_path("config.toml"), fs::path("./.config.toml." + pid + ".tmp"));
}

TEST(WriteFile, MakesMissingFoldersAndGivesANewFileTheUsualBits) {
  TempDir dir;
  const fs::path target = dir.path() / "a" / "b" / "config.toml";
  // The mask is fixed so the expected bits don't depend on who runs the test: 0666 without the
  // bits of 022 is 0644. It belongs to the whole process, so it is put back before an assertion
  // can leave the test.
  const mode_t mask = ::umask(022);
  const auto written = write_file(target, "x = 1\n");
  ::umask(mask);
  ASSERT_TRUE(written.has_value()) << written.error().chain();
  EXPECT_EQ(read_file(target), "x = 1\n");
  EXPECT_EQ(mode_bits(target), 0644u);
  // One entry means the target alone, with no temporary file beside it.
  EXPECT_EQ(entries_in(target.parent_path()), 1u);
}

TEST(WriteFile, ReplacesTheContentAndKeepsTheBits) {
  TempDir dir;
  const fs::path target = dir.path() / "config.toml";
  // The old text is longer on purpose: writing over it without cutting it off would leave a tail
  // that the comparison catches.
  put_file(target, "a long old text that is longer than the new one\n");
  // 0600 differs from the 0644 a new file gets under the common mask, so bits that weren't carried
  // over show.
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_TRUE(write_file(target, "new\n").has_value());
  EXPECT_EQ(read_file(target), "new\n");
  EXPECT_EQ(mode_bits(target), 0600u);
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

// The temporary name is already taken by a link to another file. The write must still succeed,
// leaving the link and the file behind it as they were.
TEST(WriteFile, ALinkPlantedAtTheTemporaryNameIsNeitherFollowedNorRemoved) {
  TempDir dir;
  const fs::path target = dir.path() / "config.toml";
  const fs::path victim = dir.path() / "victim";
  put_file(victim, "keep me\n");
  put_file(target, "old\n");
  fs::create_symlink(victim, temporary_path(target));
  ASSERT_TRUE(write_file(target, "new\n").has_value());
  EXPECT_EQ(read_file(target), "new\n");
  EXPECT_EQ(read_file(victim), "keep me\n");
  EXPECT_TRUE(fs::is_symlink(temporary_path(target)));
  // Target, victim and link; a fourth entry would be a leftover temporary file.
  EXPECT_EQ(entries_in(dir.path()), 3u);
}

TEST(WriteFile, AFailedRenameLeavesNoTemporaryFileAndTheTargetAlone) {
  TempDir dir;
  // A folder in the target's place: the rename over it fails.
  const fs::path target = dir.path() / "config.toml";
  fs::create_directory(target);
  // Putting a file inside gives the test something to check beyond the folder itself: its content
  // must survive the failed rename.
  put_file(target / "inside", "x");
  const auto written = write_file(target, "new\n");
  ASSERT_FALSE(written.has_value());
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(read_file(target / "inside"), "x");
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(WriteFile, AFolderThatCannotBeWrittenFailsAndLeavesTheTarget) {
  if (::geteuid() == 0) GTEST_SKIP() << "the administrator writes anywhere";
  TempDir dir;
  const fs::path target = dir.path() / "config.toml";
  put_file(target, "old\n");
  // The folder can still be listed and searched, but no entry can be created in it, so the write
  // has to fail before the target changes.
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  // Expects instead of asserting, so that the permissions below are restored even when this check
  // fails.
  EXPECT_FALSE(write_file(target, "new\n").has_value());
  fs::permissions(dir.path(), fs::perms::owner_all);
  EXPECT_EQ(read_file(target), "old\n");
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

// An occupied name is reported as a successful call with Placed::No, not as an error, and that
// includes a link whose target is missing.
TEST(WriteNewFile, NeverReplacesWhatIsThere) {
  TempDir dir;
  const fs::path file = dir.path() / "file.toml";
  const fs::path dangling = dir.path() / "dangling.toml";
  put_file(file, "mine\n");
  // fs::exists follows links and would call this name free, so a check built on it would miss the
  // link. A write through it would create `nowhere`, which is tested below.
  fs::create_symlink(dir.path() / "nowhere", dangling);

  auto placed = write_new_file(file, "template\n");
  ASSERT_TRUE(placed.has_value());
  EXPECT_EQ(*placed, Placed::No);
  EXPECT_EQ(read_file(file), "mine\n");

  placed = write_new_file(dangling, "template\n");
  ASSERT_TRUE(placed.has_value());
  EXPECT_EQ(*placed, Placed::No);
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));

  const fs::path fresh = dir.path() / "fresh.toml";
  placed = write_new_file(fresh, "template\n");
  ASSERT_TRUE(placed.has_value());
  EXPECT_EQ(*placed, Placed::Yes);
  EXPECT_EQ(read_file(fresh), "template\n");
  EXPECT_EQ(entries_in(dir.path()), 3u);
}

}  // namespace
}  // namespace marlinth::config::edit
