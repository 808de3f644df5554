/*
 * Loads theme files from a temporary folder into a ThemeStore and checks what load reports and
 * what list and find then return. A load replaces the user themes as a whole, while the built-in
 * ones stay at the front of the list and win when an id is taken twice. Tests compare record
 * addresses as well as contents, because callers keep plain Theme pointers across reloads. Near
 * the end, the same behavior is checked through the free functions that share one store for the
 * process.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "config/themes/builtin_themes.hpp"
#include "config/themes/theme_store.hpp"
#include "logging/log_setup.hpp"
#include "theme_file_text.hpp"

namespace marlinth::config {
namespace {

namespace fs = std::filesystem;

using testing::theme_file_text;

// Copies the ids out, so that a failed comparison prints names and not addresses.
std::vector<std::string> ids(const std::vector<const Theme*>& themes) {
  std::vector<std::string> out;
  for (const Theme* theme : themes) out.push_back(theme->id);
  return out;
}

// The ids after the built-in ones.
std::vector<std::string> user_ids(const ThemeStore& store) {
  // Skipping by count works only while list() puts every built-in theme first, which
  // LookupsPreferBuiltInThemesAndCompareIdsExactly checks entry by entry.
  auto all = ids(store.list());
  return {all.begin() + static_cast<std::ptrdiff_t>(builtin_themes().size()), all.end()};
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty folder and a
// store that has loaded nothing.
class ThemeStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X's in place with a unique suffix, so it needs a writable string,
    // and root_ can be set only after the call.
    std::string pattern = (fs::temp_directory_path() / "marlinth-themes-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    dir_ = root_ / "themes";
    fs::create_directory(dir_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Binary mode keeps the bytes as given, which the size and UTF-8 tests depend on. Writing to an
  // existing name replaces the file, and the stream is closed on return, so a following load sees
  // the whole text.
  void write(std::string_view name, std::string_view text) {
    std::ofstream out(dir_ / name, std::ios::binary);
    out << text;
  }

  fs::path root_;
  fs::path dir_;
  ThemeStore store_;
};

TEST_F(ThemeStoreTest, ScansTomlFilesInPathOrderAndTheFirstOfAnIdWins) {
  // The second file is written before the first, so the result can't come from creation order.
  // Both use the id "harbour", and the color #111111 found below proves that a-first.toml won. The
  // names theme.TOML, .toml and notes.txt are passed over without a problem being reported.
  write("b-second.toml", theme_file_text("harbour", "#222222"));
  write("a-first.toml", theme_file_text("harbour", "#111111"));
  write("c.toml", theme_file_text("lamplight"));
  write("d.toml", theme_file_text("dusk"));
  write("E.toml", theme_file_text("upper"));  // "E" sorts before "a"
  write("theme.TOML", theme_file_text("shouting"));
  write(".toml", theme_file_text("hidden"));
  write("notes.txt", theme_file_text("notes"));
  write("z.toml", "id = \"broken\"\n");

  auto problems = store_.load(dir_);

  EXPECT_EQ(problems, (std::vector<std::string>{
                          R"(b-second.toml: another theme is called "harbour")",
                          R"(c.toml: another theme is called "lamplight")",
                          "z.toml: broken: [colors] is missing",
                      }));
  EXPECT_EQ(user_ids(store_), (std::vector<std::string>{"upper", "harbour", "dusk"}));
  const Theme* harbour = store_.find("harbour");
  ASSERT_NE(harbour, nullptr);
  EXPECT_EQ(harbour->colors.foreground, Rgb{0x111111});
  EXPECT_TRUE(harbour->user);
  EXPECT_EQ(harbour->family, "Your themes");
  EXPECT_FALSE(store_.find("lamplight")->user);
}

TEST_F(ThemeStoreTest, LookupsPreferBuiltInThemesAndCompareIdsExactly) {
  write("nord.toml", theme_file_text("nord"));
  write("harbour.toml", theme_file_text("harbour"));
  auto problems = store_.load(dir_);
  EXPECT_EQ(problems, (std::vector<std::string>{R"(nord.toml: another theme is called "nord")"}));

  const Theme* nord = store_.find("nord");
  ASSERT_NE(nord, nullptr);
  // Comparing addresses shows that the built-in record itself is returned and not an equal copy.
  // The index ties this test to the order of builtin_themes().
  EXPECT_EQ(nord, &builtin_themes()[14]);
  EXPECT_NE(store_.find("harbour"), nullptr);
  for (std::string_view id : {"Harbour", "harbour ", " harbour", "", "NORD", "auto"}) {
    EXPECT_EQ(store_.find(id), nullptr) << id;
  }
  auto listed = store_.list();
  ASSERT_EQ(listed.size(), builtin_themes().size() + 1);
  for (size_t i = 0; i < builtin_themes().size(); ++i) EXPECT_EQ(listed[i], &builtin_themes()[i]);
}

TEST_F(ThemeStoreTest, ProblemsNameTheFileAndAreLogged) {
  // The ring holds 16 messages, well above the two expected. The pattern puts level and logger
  // name in front of the text, so both are compared too.
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  sink->set_pattern("%l %n: %v");
  auto log = logging::logger("marlinth_config::themes");
  log->sinks().push_back(sink);
  write("dark.toml", theme_file_text("harbour", "#c0c0c0", "Dark"));
  write("bad-utf8.toml", "id = \"caf\xff\"\n");

  auto problems = store_.load(dir_);
  // Takes off the sink added above, which is still the last one. The logger can outlive this test,
  // and later messages would otherwise keep going to this ring.
  log->sinks().pop_back();

  const std::vector<std::string> expected = {
      "bad-utf8.toml: isn't UTF-8 text",
      R"(dark.toml: harbour: appearance "Dark" isn't dark or light)",
  };
  EXPECT_EQ(problems, expected);
  std::vector<std::string> logged;
  for (const std::string& line : sink->last_formatted()) {
    // The formatter ends each message with a line break, which is cut off here. For a line of
    // nothing but breaks, npos + 1 wraps to 0 and gives an empty string.
    logged.push_back(line.substr(0, line.find_last_not_of("\r\n") + 1));
  }
  ASSERT_EQ(logged.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(logged[i],
              "warning marlinth_config::themes: a theme of yours doesn't read: " + expected[i]);
  }
}

TEST_F(ThemeStoreTest, OnlyRegularFilesUpToTheSizeCapAreRead) {
  // Pads a theme with a trailing comment to exactly `size` bytes.
  auto sized = [](std::string_view id, size_t size) {
    std::string text = theme_file_text(id) + "#";
    // The 1 leaves room for the final newline. With 300 bytes so far and a size of 1000, 699 x's
    // and the newline make 1000. The size must exceed the theme text, or the subtraction wraps.
    text.append(size - text.size() - 1, 'x');
    return text + "\n";
  };
  write("exact.toml", sized("exact", kMaxThemeFileBytes));
  write("over.toml", sized("over", kMaxThemeFileBytes + 1));
  // Without the .toml ending this file isn't picked up by itself, so "linked" can only come
  // through the symlink.
  write("target.theme", theme_file_text("linked"));
  fs::create_symlink(dir_ / "target.theme", dir_ / "link.toml");
  // A link is judged by its target. /dev/zero never ends and a FIFO without a writer blocks on
  // opening, so a loader that read before checking the file type would hang on these entries.
  fs::create_symlink("/dev/zero", dir_ / "zero.toml");
  ASSERT_EQ(::mkfifo((dir_ / "fifo.toml").c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder.toml");
  fs::create_symlink(dir_ / "missing", dir_ / "dangling.toml");

  auto problems = store_.load(dir_);

  EXPECT_EQ(problems, (std::vector<std::string>{
                          "dangling.toml: No such file or directory (os error 2)",
                          "fifo.toml: isn't a regular file",
                          "folder.toml: isn't a regular file",
                          "over.toml: too big for a theme",
                          "zero.toml: isn't a regular file",
                      }));
  EXPECT_EQ(user_ids(store_), (std::vector<std::string>{"exact", "linked"}));
}

TEST_F(ThemeStoreTest, AReloadKeepsTheRecordsOfUnchangedThemes) {
  write("a.toml", theme_file_text("alpha"));
  write("b.toml", theme_file_text("beta"));
  ASSERT_TRUE(store_.load(dir_).empty());
  const Theme* alpha = store_.find("alpha");
  const Theme* beta = store_.find("beta");

  ASSERT_TRUE(store_.load(dir_).empty());
  EXPECT_EQ(store_.find("alpha"), alpha);
  EXPECT_EQ(store_.find("beta"), beta);

  write("b.toml", theme_file_text("beta", "#abcdef"));
  fs::remove(dir_ / "a.toml");
  ASSERT_TRUE(store_.load(dir_).empty());
  EXPECT_EQ(store_.find("alpha"), nullptr);
  const Theme* new_beta = store_.find("beta");
  ASSERT_NE(new_beta, nullptr);
  // The addresses can be compared because the old record is still alive; had it been freed, the
  // new one might have landed at the same place.
  EXPECT_NE(new_beta, beta);
  EXPECT_EQ(new_beta->colors.foreground, Rgb{0xabcdef});
  // Records handed out before stay readable and unchanged.
  EXPECT_EQ(alpha->id, "alpha");
  EXPECT_EQ(beta->colors.foreground, Rgb{0xc0c0c0});
}

TEST_F(ThemeStoreTest, AFolderThatCannotBeReadLeavesOnlyTheBuiltInThemes) {
  write("a.toml", theme_file_text("alpha"));
  ASSERT_TRUE(store_.load(dir_).empty());
  ASSERT_EQ(user_ids(store_).size(), 1u);

  fs::remove_all(dir_);
  // A missing folder is no problem to report, but it does clear the user themes of the previous
  // load.
  EXPECT_TRUE(store_.load(dir_).empty());
  EXPECT_EQ(store_.list().size(), builtin_themes().size());
  EXPECT_EQ(store_.find("alpha"), nullptr);
}

TEST_F(ThemeStoreTest, LookupsDuringReloadsSeeACompleteList) {
  fs::path small = root_ / "small";
  fs::path large = root_ / "large";
  fs::create_directory(small);
  fs::create_directory(large);
  for (int i = 0; i < 2; ++i) {
    std::ofstream(small / fmt::format("{}.toml", i)) << theme_file_text(fmt::format("s{}", i));
  }
  for (int i = 0; i < 6; ++i) {
    std::ofstream(large / fmt::format("{}.toml", i)) << theme_file_text(fmt::format("l{}", i));
  }
  const size_t builtins = builtin_themes().size();
  std::atomic<bool> done = false;
  std::thread reloader([&] {
    for (int round = 0; round < 40; ++round) store_.load(round % 2 == 0 ? small : large);
    done = true;
  });
  size_t lookups = 0;
  std::vector<std::string> torn;  // lists seen half-built, if any
  // The second condition ensures at least one lookup even if the reloader finishes before this
  // loop starts.
  while (!done || lookups == 0) {
    auto listed = store_.list();
    size_t users = listed.size() - builtins;
    // Three lists are complete: no user themes before the first load ends, two ending in "s1", or
    // six ending in "l5". Files load in path order, so the last id shows that the whole folder is
    // there. Reading that id also needs records to survive a reload running at the same moment.
    bool complete = users == 0 || (users == 2 && listed.back()->id == "s1") ||
                    (users == 6 && listed.back()->id == "l5");
    if (!complete) torn.push_back(fmt::format("{} themes", users));
    ++lookups;
  }
  reloader.join();
  // The message is evaluated only on failure, so front() isn't called on an empty vector.
  EXPECT_TRUE(torn.empty()) << torn.front();
}

TEST_F(ThemeStoreTest, TheProcessWideStoreReadsTheThemesBesideTheSettings) {
  write("harbour.toml", theme_file_text("harbour"));
  // config.toml is never created: just its path is used, and the result is the folder that SetUp
  // made.
  EXPECT_TRUE(load_themes(themes_dir(root_ / "config.toml")).empty());
  ASSERT_NE(find_theme("harbour"), nullptr);
  EXPECT_TRUE(find_theme("harbour")->user);
  EXPECT_EQ(ids(list_themes()).back(), "harbour");
  EXPECT_EQ(find_theme("lamplight"), &builtin_themes()[0]);

  fs::remove_all(dir_);
  // Loading the removed folder also empties the shared store again, so user themes don't carry
  // over into other tests in this process.
  EXPECT_TRUE(load_themes(dir_).empty());
  EXPECT_EQ(find_theme("harbour"), nullptr);
  EXPECT_EQ(list_themes().size(), builtin_themes().size());
}

TEST(ThemesDir, IsTheThemesFolderBesideTheSettingsFile) {
  struct Case {
    fs::path config;
    fs::path expected;
  };
  // A bare file name has no parent folder, so the result is the relative path "themes".
  const Case cases[] = {
      {"/home/ada/.config/marlinth/config.toml", "/home/ada/.config/marlinth/themes"},
      {"conf/config.toml", "conf/themes"},
      {"config.toml", "themes"},
      {"/config.toml", "/themes"},
  };
  for (const Case& c : cases) EXPECT_EQ(themes_dir(c.config), c.expected) << c.config;
}

}  // namespace
}  // namespace marlinth::config
