#include "base/file_lock.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "support/text_files.hpp"

namespace marlinth::base {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

TEST(FileLock, TheLockFileIsHiddenBesideTheFile) {
  EXPECT_EQ(lock_path_for("/a/b/config.toml"), fs::path("/a/b/.config.toml.lock"));
  EXPECT_EQ(lock_path_for("/state/terminfo-hosts"), fs::path("/state/.terminfo-hosts.lock"));
  EXPECT_EQ(lock_path_for("config.toml"), fs::path(".config.toml.lock"));
}

// A second taker waits while the first holds the lock, gives up with a text
// naming the file and the lock when its time runs out, and gets the lock
// once the first lets go.
TEST(FileLock, OneHolderAtATime) {
  test_support::TempFolder folder;
  const fs::path file = folder.path() / "settings.toml";
  std::optional<FileLock> first(lock_file(file, milliseconds(0)).value());

  auto refused = lock_file(file, milliseconds(50));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().chain(), "another program is changing " + file.string() +
                                         ": its lock " + lock_path_for(file).string() +
                                         " stayed taken for 50 milliseconds");

  first.reset();
  EXPECT_TRUE(lock_file(file, milliseconds(0)));
}

// Another process holds the lock for a while and then ends without letting
// go: a waiter with time enough gets it, and the holder's end left nothing
// behind that keeps it out.
TEST(FileLock, AWaiterGetsTheLockWhenTheHolderEnds) {
  test_support::TempFolder folder;
  const fs::path file = folder.path() / "terminfo-hosts";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    auto held = lock_file(file, milliseconds(0));
    const char byte = held ? 'y' : 'n';
    (void)!::write(ready[1], &byte, 1);
    ::usleep(200 * 1000);
    ::_exit(0);  // the lock goes with the process
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(byte, 'y');
  EXPECT_FALSE(lock_file(file, milliseconds(0)));
  EXPECT_TRUE(lock_file(file, milliseconds(kFileLockDeadline)));
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
}

// Whatever is planted at the lock's name other than a regular file is
// refused by name and never used: a link is not followed (one pointing
// nowhere would otherwise have its target created), a FIFO or a folder is not
// taken for the lock.
TEST(FileLock, OnlyARegularFileIsTakenForTheLock) {
  struct Case {
    const char* what;
    void (*plant)(const fs::path& lock, const fs::path& elsewhere);
  };
  const Case cases[] = {
      {"a link pointing nowhere",
       [](const fs::path& lock, const fs::path& elsewhere) {
         fs::create_symlink(elsewhere, lock);
       }},
      {"a link to a regular file",
       [](const fs::path& lock, const fs::path& elsewhere) {
         test_support::put_file(elsewhere, "");
         fs::create_symlink(elsewhere, lock);
       }},
      {"a FIFO", [](const fs::path& lock, const fs::path&) { ::mkfifo(lock.c_str(), 0600); }},
      {"a folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempFolder folder;
    const fs::path file = folder.path() / "config.toml";
    const fs::path elsewhere = folder.path() / "elsewhere";
    c.plant(lock_path_for(file), elsewhere);
    const bool had_elsewhere = fs::exists(elsewhere);
    auto refused = lock_file(file, milliseconds(0));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().chain(),
              "the lock " + lock_path_for(file).string() + " isn't a regular file");
    EXPECT_EQ(fs::exists(elsewhere), had_elsewhere);
    if (had_elsewhere) {
      EXPECT_EQ(test_support::read_file(elsewhere), "");
    }
  }
}

TEST(FileLock, AMissingFolderIsTheSystemsError) {
  test_support::TempFolder folder;
  auto refused = lock_file(folder.path() / "gone" / "file", milliseconds(0));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(),
            "opening the lock " + (folder.path() / "gone" / ".file.lock").string());
  EXPECT_NE(refused.error().chain().find("No such file or directory"), std::string::npos);
}

}  // namespace
}  // namespace marlinth::base
