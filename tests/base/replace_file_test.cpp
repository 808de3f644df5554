// Putting a file in place whole, with either kind of temporary name: the
// content replaced whole, the permission bits chosen, nothing planted ever
// followed, a new file never put over an old one, nothing of ours left after a
// failure, and readers never seeing a torn file while writers race.

#include "base/replace_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/ended_process.hpp"
#include "support/text_files.hpp"

namespace marlinth::base {
namespace {

namespace fs = std::filesystem;
using test_support::entries_in;
using test_support::mode_bits;
using test_support::put_file;
using test_support::read_file;
using test_support::TempFolder;

struct TemporaryKind {
  const char* name;
  // The fixed temporary name for a target, or none for an own one.
  std::optional<fs::path> (*fixed)(const fs::path& target);
};

const TemporaryKind kKinds[] = {
    {"own", [](const fs::path&) { return std::optional<fs::path>(); }},
    {"fixed",
     [](const fs::path& target) { return std::optional<fs::path>(target.string() + ".new"); }},
};

fs::path temporary_of(const TemporaryKind& kind, const fs::path& target) {
  auto fixed = kind.fixed(target);
  return fixed ? *fixed : own_temporary_path(target);
}

struct ModeCase {
  const char* what;
  std::optional<mode_t> old_mode;  // none: no file there yet
  std::optional<mode_t> asked;
  mode_t expected;  // under a umask of 022
};

TEST(ReplaceFile, ReplacesTheContentWholeWithTheChosenBits) {
  const ModeCase cases[] = {
      {"new file, usual bits", std::nullopt, std::nullopt, 0644},
      {"new file, bits asked", std::nullopt, 0600, 0600},
      {"old file keeps its bits", 0640, std::nullopt, 0640},
      {"old file gets the bits asked", 0644, 0600, 0600},
  };
  for (const TemporaryKind& kind : kKinds) {
    for (const ModeCase& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
      TempFolder dir;
      const fs::path target = dir.path() / "a" / "b" / "state.toml";
      if (c.old_mode) {
        put_file(target, "an old text, longer than the new one\n");
        ASSERT_EQ(::chmod(target.c_str(), *c.old_mode), 0);
      }
      const mode_t mask = ::umask(022);
      const auto written =
          replace_file(target, "new\n", {.mode = c.asked, .fixed_temporary = kind.fixed(target)});
      ::umask(mask);
      ASSERT_TRUE(written.has_value()) << written.error().chain();
      EXPECT_EQ(read_file(target), "new\n");
      EXPECT_EQ(mode_bits(target), c.expected);
      EXPECT_EQ(entries_in(target.parent_path()), 1u);
    }
  }
}

// A temporary file an earlier writer left open to others lends the new file
// nothing: it gets the bits asked for, and the fixed name is reused.
TEST(ReplaceFile, AFixedTemporaryLeftBehindIsReusedWithoutItsBits) {
  TempFolder dir;
  const fs::path target = dir.path() / "state.toml";
  const fs::path temporary = target.string() + ".new";
  put_file(temporary, "stale and longer than what follows");
  ASSERT_EQ(::chmod(temporary.c_str(), 0666), 0);
  ASSERT_TRUE(replace_file(target, "fresh", {.mode = 0600, .fixed_temporary = temporary}));
  EXPECT_EQ(read_file(target), "fresh");
  EXPECT_EQ(mode_bits(target), 0600u);
  EXPECT_FALSE(fs::exists(temporary));
}

// A link at the temporary name is never written through: an own name moves
// aside and leaves the link alone, a fixed one refuses. A FIFO there never
// holds the write.
TEST(ReplaceFile, WhatIsPlantedAtTheTemporaryNameIsNeverFollowed) {
  for (const TemporaryKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    TempFolder dir;
    const fs::path target = dir.path() / "config.toml";
    const fs::path victim = dir.path() / "victim";
    put_file(victim, "keep me\n");
    put_file(target, "old\n");
    const fs::path temporary = temporary_of(kind, target);
    fs::create_symlink(victim, temporary);
    const FileWrite how{.mode = std::nullopt, .fixed_temporary = kind.fixed(target)};
    const auto through_link = replace_file(target, "new\n", how);
    EXPECT_EQ(read_file(victim), "keep me\n");
    EXPECT_TRUE(fs::is_symlink(temporary));
    if (kind.fixed(target)) {
      ASSERT_FALSE(through_link.has_value());
      EXPECT_EQ(through_link.error().chain(), os_error(ELOOP).chain());
      EXPECT_EQ(read_file(target), "old\n");
    } else {
      ASSERT_TRUE(through_link.has_value()) << through_link.error().chain();
      EXPECT_EQ(read_file(target), "new\n");
    }

    fs::remove(temporary);
    ASSERT_EQ(::mkfifo(temporary.c_str(), 0600), 0);
    const auto into_fifo = replace_file(target, "newer\n", how);
    if (kind.fixed(target)) {
      ASSERT_FALSE(into_fifo.has_value());
      EXPECT_EQ(into_fifo.error().chain(), os_error(ENXIO).chain());
    } else {
      ASSERT_TRUE(into_fifo.has_value()) << into_fifo.error().chain();
      EXPECT_EQ(read_file(target), "newer\n");
    }
  }
}

TEST(ReplaceFile, AFolderThatCannotBeWrittenFailsAndLeavesNothing) {
  if (::geteuid() == 0) GTEST_SKIP() << "the administrator writes anywhere";
  for (const TemporaryKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    TempFolder dir;
    const fs::path target = dir.path() / "config.toml";
    put_file(target, "old\n");
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const auto written = replace_file(
        target, "new\n", {.mode = std::nullopt, .fixed_temporary = kind.fixed(target)});
    fs::permissions(dir.path(), fs::perms::owner_all);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().chain(), os_error(EACCES).chain());
    EXPECT_EQ(read_file(target), "old\n");
    EXPECT_EQ(entries_in(dir.path()), 1u);
  }
}

// The rename over a folder fails: an own temporary file is removed, a fixed
// one stays for the next write to reuse.
TEST(ReplaceFile, AFailedRenameRemovesOnlyAnOwnTemporaryFile) {
  for (const TemporaryKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    TempFolder dir;
    const fs::path target = dir.path() / "occupied.toml";
    fs::create_directories(target / "inside");
    const auto written = replace_file(
        target, "new\n", {.mode = std::nullopt, .fixed_temporary = kind.fixed(target)});
    ASSERT_FALSE(written.has_value());
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    EXPECT_EQ(fs::exists(temporary_of(kind, target)), kind.fixed(target).has_value());
  }
}

// A writer killed between making its temporary file and the rename leaves
// the file behind; the next writer takes away exactly those of the target's
// own naming whose process has ended, and nothing a live writer may still
// be writing, nor anything else that only looks alike.
TEST(ReplaceFile, LeftoversOfEndedWritersAreRemoved) {
  const pid_t ended = test_support::ended_process_id();
  ASSERT_GT(ended, 0);
  const std::string gone = std::to_string(ended);
  const std::string live = std::to_string(::getpid());
  struct Case {
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {".config.toml." + gone + ".tmp", true},
      {".config.toml." + gone + ".0a1b2c3d.tmp", true},
      {".config.toml." + live + ".tmp", false},
      {".config.toml." + live + ".0a1b2c3d.tmp", false},
      // Another file's, or not of the writer's naming at all.
      {".other.toml." + gone + ".tmp", false},
      {".config.toml." + gone + ".tmp.old", false},
      {"config.toml." + gone + ".tmp", false},
      {".config.toml.0" + gone + ".tmp", false},
      {".config.toml." + gone + ".0A1B2C3D.tmp", false},
      {".config.toml." + gone + ".0a1b2c3.tmp", false},
      {".config.toml." + gone + ".x.tmp", false},
      {".config.toml..tmp", false},
      {".config.toml.0.tmp", false},
      {".config.toml.-1.tmp", false},
      {".config.toml.99999999999999999999.tmp", false},
  };
  TempFolder dir;
  const fs::path target = dir.path() / "config.toml";
  put_file(target, "old\n");
  for (const Case& c : cases) put_file(dir.path() / c.name, "left\n");
  // Only files: what else is planted at such a name is no writer's.
  const fs::path planted_link = dir.path() / (".config.toml." + gone + ".00000000.tmp");
  const fs::path planted_folder = dir.path() / (".config.toml." + gone + ".ffffffff.tmp");
  fs::create_symlink(target, planted_link);
  fs::create_directory(planted_folder);

  remove_leftover_temporaries(target);
  for (const Case& c : cases) EXPECT_NE(fs::exists(dir.path() / c.name), c.removed) << c.name;
  EXPECT_TRUE(fs::is_symlink(planted_link));
  EXPECT_TRUE(fs::is_directory(planted_folder));
  EXPECT_EQ(read_file(target), "old\n");

  // A missing folder is no error: nothing was left there.
  remove_leftover_temporaries(dir.path() / "missing" / "config.toml");
}

TEST(CreateFile, NeverReplacesWhatIsThere) {
  TempFolder dir;
  const fs::path file = dir.path() / "file.toml";
  const fs::path dangling = dir.path() / "dangling.toml";
  put_file(file, "mine\n");
  fs::create_symlink(dir.path() / "nowhere", dangling);
  struct Case {
    fs::path target;
    Placed expected;
  };
  const Case cases[] = {
      {file, Placed::No}, {dangling, Placed::No}, {dir.path() / "fresh.toml", Placed::Yes}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.string());
    auto placed = create_file(c.target, "template\n");
    ASSERT_TRUE(placed.has_value()) << placed.error().chain();
    EXPECT_EQ(*placed, c.expected);
  }
  EXPECT_EQ(read_file(file), "mine\n");
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
  EXPECT_EQ(read_file(dir.path() / "fresh.toml"), "template\n");
  EXPECT_EQ(entries_in(dir.path()), 3u);
}

// Writers racing on one target, each with its own temporary file, while a
// reader looks: every read finds one writer's text whole, and the last one
// stands at the end.
TEST(ReplaceFile, ConcurrentWritersNeverLeaveATornFile) {
  TempFolder dir;
  const fs::path target = dir.path() / "shared.toml";
  constexpr int kWriters = 4;
  constexpr int kWritesEach = 50;
  std::vector<std::string> texts;
  for (int w = 0; w < kWriters; ++w)
    texts.push_back(std::string(64 * 1024, static_cast<char>('a' + w)));
  const std::set<std::string> whole(texts.begin(), texts.end());
  ASSERT_TRUE(replace_file(target, texts[0]));

  std::atomic<int> running{kWriters};
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kWritesEach; ++i)
        if (!replace_file(target, texts[w])) ++failures;
      --running;
    });
  }
  int torn = 0;
  while (running > 0) {
    if (whole.count(read_file(target)) == 0) ++torn;
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(whole.count(read_file(target)), 1u);
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

}  // namespace
}  // namespace marlinth::base
