// The open action outside a pane: the application beside this program's
// real file is started in a new process session, with the folder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "harness.hpp"
#include "support/text_files.hpp"

namespace marlinth::cli::testing {
namespace {

using test_support::read_file;

TEST(Open, StartsTheApplicationBesideTheRealProgram) {
  Sandbox sandbox;
  const std::string bin = sandbox.root() + "/bin";
  std::filesystem::create_hard_link(kClient, bin + "/marlinth");
  // The application stands in as a script that notes how it was started.
  const std::string noted = sandbox.root() + "/app-started";
  {
    std::ofstream app(bin + "/marlinth-app");
    app << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << noted << ".tmp\nmv " << noted << ".tmp "
        << noted << "\n";
  }
  ::chmod((bin + "/marlinth-app").c_str(), 0700);
  // Reached through a link in another folder.
  std::filesystem::create_directory(sandbox.root() + "/elsewhere");
  std::filesystem::create_symlink(bin + "/marlinth", sandbox.root() + "/elsewhere/mrn");

  // An empty DISPLAY still counts as a desktop.
  const auto result = sandbox.run(
      {}, RunOptions().with_env({{"DISPLAY", ""}}).as(sandbox.root() + "/elsewhere/mrn"));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  ASSERT_TRUE(wait_for("the application to note its arguments",
                       [&] { return std::filesystem::exists(noted); }));
  EXPECT_EQ(read_file(noted), "--cwd\n" + sandbox.root() + "/work\n");
}

TEST(Open, ApplicationThatCannotStartIsNamed) {
  Sandbox sandbox;
  const std::string bin = sandbox.root() + "/bin";
  std::filesystem::create_hard_link(kClient, bin + "/marlinth");
  const auto result = sandbox.run(
      {}, RunOptions().with_env({{"WAYLAND_DISPLAY", "wayland-0"}}).as(bin + "/marlinth"));
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(
      result.err.starts_with("marlinth: starting Marlinth (" + bin + "/marlinth-app) failed: "))
      << result.err;
}

}  // namespace
}  // namespace marlinth::cli::testing
