// The crash folder and saving report files.

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "logging/crash_files.hpp"
#include "logging/crash_test_support.hpp"

namespace marlinth::logging {
namespace {

using testing::read_file;
using testing::TempDir;
namespace fs = std::filesystem;

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  // A null value unsets the variable. Name each variable once: the destructor restores in the
  // order of saving, so a repeated name would end with its first new value.
  explicit ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (auto [name, value] : values) {
      const char* old = std::getenv(name);
      // The old value is copied before the change, because setenv and unsetenv may invalidate the
      // pointer from getenv. nullopt records that the variable was not set, which differs from
      // being empty.
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      if (value) {
        ::setenv(name, value, 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, old] : saved_) {
      if (old) {
        ::setenv(name.c_str(), old->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(CrashFiles, CrashDir) {
  struct Case {
    const char* log_dir;
    const char* state_home;
    const char* home;
    std::optional<std::string_view> instance;
    std::optional<fs::path> folder;
  };
  // The log folder wins and gets just "crashes" added; the state folder gets "marlinth/crashes".
  // An empty variable counts as unset, and with all three unset there is no folder at all.
  const Case cases[] = {
      {nullptr, "/tmp/st", "/h", "work", "/tmp/st/marlinth/crashes/work"},
      {"/logs", "/tmp/st", "/h", std::nullopt, "/logs/crashes"},
      {"", "/tmp/st", "/h", std::nullopt, "/tmp/st/marlinth/crashes"},
      {nullptr, "", "/h", "a", "/h/.local/state/marlinth/crashes/a"},
      {nullptr, nullptr, nullptr, "a", std::nullopt},
      // Only a valid instance name becomes a folder.
      {"/logs", nullptr, nullptr, "../x", "/logs/crashes"},
      {"/logs", nullptr, nullptr, "", "/logs/crashes"},
  };
  for (const Case& c : cases) {
    // Each case sets or unsets all three variables, so the environment the tests were started in
    // has no influence. The old values return at the end of each pass.
    ScopedEnv env{
        {"MARLINTH_LOG_DIR", c.log_dir}, {"XDG_STATE_HOME", c.state_home}, {"HOME", c.home}};
    EXPECT_EQ(crash_dir(c.instance), c.folder) << (c.log_dir ? c.log_dir : "(unset)");
  }
}

TEST(CrashFiles, SavesPrivatelyAndAppendsWithinOneSecond) {
  TempDir dir;
  const fs::path folder = dir.path() / "a" / "crashes";
  // Neither "a" nor "crashes" exists yet, so this call has to make both levels, and both are
  // checked for mode 0700 below.
  auto first = save_report(folder, "session", 1792540800, 4242, "first\n");
  ASSERT_TRUE(first) << first.error().chain();
  EXPECT_EQ(*first, folder / "session-1792540800-4242.txt");
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((dir.path() / "a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(first->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The same name, second and process id give the same path, so the second report is added to the
  // file after a "Then:" separator instead of replacing the first.
  auto second = save_report(folder, "session", 1792540800, 4242, "second\n");
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(read_file(*first), "first\n\nThen:\n\nsecond\n");
}

TEST(CrashFiles, DoesNotFollowAPlantedLink) {
  TempDir dir;
  const fs::path target = dir.path() / "victim";
  std::ofstream(target) << "precious";
  // The link has exactly the name that the save below will pick. If it were followed, the report
  // would end up in the target file.
  fs::create_symlink(target, dir.path() / "cli-7-8.txt");

  auto saved = save_report(dir.path(), "cli", 7, 8, "report");
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().chain().find("os error"), std::string::npos) << saved.error().chain();
  EXPECT_EQ(read_file(target), "precious");
}

TEST(CrashFiles, FolderBlockedByAFile) {
  TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  auto made = create_private_folders(dir.path() / "file" / "crashes");
  ASSERT_FALSE(made);
  // A regular file in the middle of the path makes the system answer ENOTDIR. Comparing with
  // os_error's own text avoids spelling out the message here.
  EXPECT_EQ(made.error().chain(), base::os_error(ENOTDIR).chain());
}

}  // namespace
}  // namespace marlinth::logging
