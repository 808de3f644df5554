// The scripts' folder in the runtime directory: written once, left alone
// while complete, repaired file by file, and whole under concurrent writers.

#include "session/integration_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "shells/integration_scripts.hpp"
#include "support/env_guard.hpp"
#include "support/text_files.hpp"

namespace marlinth::session {
namespace {

namespace fs = std::filesystem;

using test_support::read_file;

// Gives each test a fresh runtime directory, so the scripts start out absent and the user's real
// directory is not touched.
class IntegrationFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/mrn-folder-XXXXXX";
    runtime_ = ::mkdtemp(pattern);
    env_.set("XDG_RUNTIME_DIR", runtime_.string());
    env_.set("MARLINTH_INSTANCE", std::nullopt);
  }
  void TearDown() override { fs::remove_all(runtime_); }

  // The scripts' version is part of the folder's name, so another version gets a folder of its
  // own.
  fs::path expected_folder() const {
    return runtime_ / "marlinth" / ("shell-integration-" + shells::integration_version());
  }
  // Paths are relative to the scripts' folder and sorted, because directory iteration has no fixed
  // order. Leftover temporary files are listed too, which the test with concurrent writers relies
  // on.
  std::vector<std::string> listing() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(expected_folder()))
      if (entry.is_regular_file()) out.push_back(fs::relative(entry.path(), expected_folder()));
    std::sort(out.begin(), out.end());
    return out;
  }
  void expect_whole() const {
    for (const auto& script : shells::integration_scripts())
      EXPECT_EQ(read_file(expected_folder() / script.path), script.text) << script.path;
  }

  test_support::EnvGuard env_;
  fs::path runtime_;
};

TEST_F(IntegrationFolder, WritesTheSevenFilesOnceAndLeavesACompleteFolderAlone) {
  auto folder = ensure_integration_folder();
  ASSERT_TRUE(folder) << folder.error().chain();
  EXPECT_EQ(*folder, expected_folder().string());
  expect_whole();
  EXPECT_EQ(listing(),
            (std::vector<std::string>{
                "bash/marlinth.bash", "cmd/marlinth.lua", "fish/fish/vendor_conf.d/marlinth.fish",
                "powershell/marlinth.ps1", "wsl/start.sh", "zsh/.zshenv", "zsh/marlinth.zsh"}));
  struct stat runtime_status {};
  ASSERT_EQ(::stat((runtime_ / "marlinth").c_str(), &runtime_status), 0);
  EXPECT_EQ(runtime_status.st_mode & 0777, 0700u);  // the transport's private directory

  // The times are taken while the folder is complete. An unchanged time after the second call
  // shows that a file was left alone and not rewritten with the same text.
  std::map<std::string, fs::file_time_type> times;
  for (const auto& name : listing()) times[name] = fs::last_write_time(expected_folder() / name);
  // An old temporary file of a failed write is ignored.
  std::ofstream(expected_folder() / "bash/marlinth.bash.99-0.tmp") << "partial";
  // One missing file makes the second call do some work, so the test tells a repair of that file
  // from a rewrite of the whole folder.
  fs::remove(expected_folder() / "zsh/marlinth.zsh");

  ASSERT_TRUE(ensure_integration_folder());
  expect_whole();
  for (const auto& [name, time] : times) {
    if (name == "zsh/marlinth.zsh") continue;
    EXPECT_EQ(fs::last_write_time(expected_folder() / name), time) << name << " was written again";
  }
  EXPECT_EQ(read_file(expected_folder() / "bash/marlinth.bash.99-0.tmp"), "partial");
}

// A file's presence is not enough: its text has to match as well. The link must be replaced and
// not written through, so the file it points to keeps its own text.
TEST_F(IntegrationFolder, AChangedFileOrALinkInItsPlaceIsReplaced) {
  ASSERT_TRUE(ensure_integration_folder());
  std::ofstream(expected_folder() / "wsl/start.sh", std::ios::app) << "echo changed\n";
  fs::remove(expected_folder() / "cmd/marlinth.lua");
  std::ofstream(runtime_ / "elsewhere.lua") << "-- not ours";
  fs::create_symlink(runtime_ / "elsewhere.lua", expected_folder() / "cmd/marlinth.lua");
  ASSERT_TRUE(ensure_integration_folder());
  expect_whole();
  EXPECT_FALSE(fs::is_symlink(expected_folder() / "cmd/marlinth.lua"));
  EXPECT_EQ(read_file(runtime_ / "elsewhere.lua"), "-- not ours");
}

// Forty calls in all, each followed by a delete of the same script, so threads keep finding it
// gone and writing it at the same time. The counter is atomic because all eight threads may add to
// it.
TEST_F(IntegrationFolder, EightConcurrentWritersLeaveWholeFiles) {
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int i = 0; i < 8; ++i) {
    writers.emplace_back([&] {
      for (int round = 0; round < 5; ++round) {
        if (!ensure_integration_folder()) ++failures;
        // Another session host's user deletes a file now and then.
        std::error_code ignored;
        // The overload with an error code does not throw; an exception that left the thread's
        // function would end the whole test program.
        fs::remove(expected_folder() / "fish/fish/vendor_conf.d/marlinth.fish", ignored);
      }
    });
  }
  // The threads use the counter and the fixture by reference, so all of them must end before
  // either is read or destroyed.
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(failures, 0);
  // The last thing a thread does is delete the script, so one more call has to restore it before
  // the folder is compared.
  ASSERT_TRUE(ensure_integration_folder());
  expect_whole();
  for (const auto& name : listing()) EXPECT_FALSE(name.ends_with(".tmp")) << name;
}

// With a plain file named "zsh", no script can be written below that path. The call must fail with
// the path in its error chain and leave the obstacle as it was, not delete it to make room.
TEST_F(IntegrationFolder, AFileWhereAFolderBelongsFailsNamingTheScript) {
  ASSERT_TRUE(ensure_integration_folder());
  fs::remove_all(expected_folder() / "zsh");
  std::ofstream(expected_folder() / "zsh") << "in the way";
  auto written = ensure_integration_folder();
  ASSERT_FALSE(written);
  EXPECT_TRUE(written.error().is(IntegrationFolderError::WriteFile));
  EXPECT_NE(written.error().chain().find((expected_folder() / "zsh").string()), std::string::npos)
      << written.error().chain();
  EXPECT_EQ(read_file(expected_folder() / "zsh"), "in the way");
}

TEST_F(IntegrationFolder, UnsafeRuntimeDirectoryOrBadInstanceFails) {
  fs::create_directory(runtime_ / "marlinth");
  fs::permissions(runtime_ / "marlinth", fs::perms::all);  // open to others: refused
  auto open = ensure_integration_folder();
  ASSERT_FALSE(open);
  EXPECT_TRUE(open.error().is(IntegrationFolderError::RuntimeDir));
  // The directory is refused before anything is created inside it.
  EXPECT_FALSE(fs::exists(expected_folder()));

  env_.set("MARLINTH_INSTANCE", "bad name");
  auto bad = ensure_integration_folder();
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().is(IntegrationFolderError::RuntimeDir));
}

}  // namespace
}  // namespace marlinth::session
