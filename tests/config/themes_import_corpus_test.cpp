// The themes of a published Alacritty theme collection (npm's
// alacritty-themes, MIT, installed by scripts/install-deps as test data)
// through the import into a real themes folder: each imports or fails with
// one of the import's own messages; each imported theme is found by the store
// and read by Python's TOML reader; a second import changes nothing.

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "config/themes/theme_import.hpp"
#include "config/themes/theme_store.hpp"
#include "support/text_files.hpp"

namespace marlinth::config {
namespace {

namespace fs = std::filesystem;
using test_support::put_file;
using test_support::read_file;
using test_support::TempFolder;

const fs::path kCorpus =
    fs::path(MARLINTH_SOURCE_DIR) / "build/npm/node_modules/alacritty-themes/themes";

// A failure the import may report for a file of the collection.
bool is_import_message(const std::string& message) {
  return message.starts_with("has no color ") || message == "has no foreground color" ||
         message == "has no background color" || message.find("line ") != std::string::npos;
}

TEST(ThemeImportCorpus, EveryThemeImportsOnceAndReadsBack) {
  ASSERT_TRUE(fs::is_directory(kCorpus)) << "alacritty-themes is missing: run scripts/install-deps";
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(kCorpus)) files.push_back(entry.path());
  std::ranges::sort(files);
  ASSERT_FALSE(files.empty());

  TempFolder folder("marlinth-corpus");
  // Every import reloads its folder: a few dozen themes to a folder keep the
  // test quick under the sanitizers.
  constexpr size_t kThemesPerFolder = 24;
  auto themes_for = [&folder](size_t index) {
    return folder.path() / fmt::format("themes-{}", index / kThemesPerFolder);
  };
  std::vector<fs::path> written;
  for (size_t i = 0; i < files.size(); ++i) {
    const fs::path& file = files[i];
    auto imported = import_theme(file, themes_for(i));
    if (!imported) {
      EXPECT_TRUE(is_import_message(imported.error().chain()))
          << file.filename() << ": " << imported.error().chain();
      continue;
    }
    const Theme* found = find_theme(imported->id);
    ASSERT_NE(found, nullptr) << file.filename();
    EXPECT_TRUE(found->user) << file.filename();
    EXPECT_EQ(found->name, imported->name) << file.filename();
    written.push_back(imported->path);
  }
  EXPECT_FALSE(written.empty());

  // Python's own TOML reader takes every file written.
  std::string list;
  for (const fs::path& path : written) list += path.string() + "\n";
  put_file(folder.path() / "list.txt", list);
  const std::string script =
      "import sys, tomllib\n"
      "for path in open(sys.argv[1]).read().splitlines():\n"
      "    with open(path, 'rb') as f:\n"
      "        theme = tomllib.load(f)\n"
      "    assert len(theme['colors']['ansi']) == 16, path\n";
  put_file(folder.path() / "check.py", script);
  const std::string command = "timeout 300 python3 '" + (folder.path() / "check.py").string() +
                              "' '" + (folder.path() / "list.txt").string() + "' 2> '" +
                              (folder.path() / "err.txt").string() + "'";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << read_file(folder.path() / "err.txt");

  // A second import of each changes nothing: no new file, no file replaced.
  const auto files_and_inodes = [&folder] {
    std::vector<std::pair<fs::path, ino_t>> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
      if (entry.path().extension() != ".toml") continue;
      struct stat info {};
      EXPECT_EQ(::stat(entry.path().c_str(), &info), 0);
      found.emplace_back(entry.path(), info.st_ino);
    }
    std::ranges::sort(found);
    return found;
  };
  const auto before = files_and_inodes();
  for (size_t i = 0; i < files.size(); ++i) {
    auto again = import_theme(files[i], themes_for(i));
    EXPECT_EQ(again.has_value(),
              std::ranges::find(written, again ? again->path : fs::path()) != written.end())
        << files[i].filename();
  }
  EXPECT_EQ(files_and_inodes(), before);
}

}  // namespace
}  // namespace marlinth::config
