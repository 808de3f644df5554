// `cmake --install` into a private prefix: the four program names land in its
// bin folder, and install_manifest.txt lists every one of them, the `mrn`
// link included, so removing what the manifest lists leaves nothing behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "isolated_folder.hpp"

namespace marlinth::cli::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> manifest_lines(const fs::path& manifest) {
  std::ifstream file(manifest);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  std::ranges::sort(lines);
  return lines;
}

TEST(Install, TheManifestListsEveryFileSoAnUninstallLeavesNothing) {
  test_support::IsolatedFolder folder("/tmp/mrn-install-XXXXXX", {});
  const std::string prefix = fs::canonical(folder.root()).string() + "/prefix";
  test_support::ChildProcess install(MARLINTH_CMAKE_COMMAND,
                                     {"--install", MARLINTH_BUILD_DIR, "--prefix", prefix});
  const std::string errors = install.read_stderr();
  ASSERT_EQ(install.wait_exit(), 0) << errors;

  const std::string bin = prefix + "/bin";
  const std::vector<std::string> manifest =
      manifest_lines(fs::path(MARLINTH_BUILD_DIR) / "install_manifest.txt");
  // Asserted, as the files it lists are removed below.
  ASSERT_EQ(manifest, (std::vector<std::string>{bin + "/marlinth", bin + "/marlinth-session",
                                                bin + "/marlinthd", bin + "/mrn"}));
  ASSERT_TRUE(fs::is_symlink(bin + "/mrn"));
  EXPECT_EQ(fs::read_symlink(bin + "/mrn"), "marlinth");

  for (const auto& installed : manifest) fs::remove(installed);
  EXPECT_TRUE(fs::is_empty(bin));
}

}  // namespace
}  // namespace marlinth::cli::testing
