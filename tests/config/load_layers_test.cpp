/*
 * Loads real TOML files from a temporary folder and checks everything a load gives back: the
 * merged settings, the problems, the files it looked at and the place each value came from. Many
 * tests load more than once, rewriting a file in between and handing the earlier result to the
 * next load, because refused values and broken files fall back on it. Problems are compared as
 * lines with path, line and column, so the exact layout of the text written here matters. Later
 * tests add a policy file, whose settings hold through safe mode and fallbacks.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/error.hpp"
#include "config/load/loader.hpp"
#include "config/load_fixtures/load_helpers.hpp"
#include "config/load_fixtures/scratch.hpp"
#include "support/env_guard.hpp"
#include "theme_file_text.hpp"
#include "toml/writer.hpp"

namespace marlinth::config {
namespace {

using test_support::EnvGuard;
using ::testing::ElementsAre;
using testing::load;
using testing::problem_lines;
using testing::Scratch;

namespace fs = std::filesystem;

// Takes the system's own wording for a missing file, so the expected problem doesn't depend on the
// platform's text.
std::string enoent() {
  return base::os_error(ENOENT).text();
}

TEST(LoadLayers, NoFileGivesTheDefaults) {
  Scratch scratch;
  // A missing main file is an ordinary start, not a problem. Its path is still listed in files,
  // while text stays empty and file_exists false; a missing include, in contrast, is an error.
  const LoadedConfig loaded = load(scratch.path("config.toml"));
  EXPECT_EQ(loaded.config, Config::defaults());
  EXPECT_TRUE(loaded.problems.empty());
  EXPECT_THAT(loaded.files, ElementsAre(scratch.path("config.toml")));
  EXPECT_EQ(loaded.text, std::nullopt);
  EXPECT_FALSE(loaded.file_exists);
}

TEST(LoadLayers, TheIncluderAndTheLaterIncludeWin) {
  Scratch scratch;
  scratch.write("a.toml", "[font]\nsize = 10\n[mouse]\nwheel_lines = 5\n");
  scratch.write("b.toml", "[font]\nsize = 11\n");
  const fs::path main = scratch.write("config.toml",
                                      "include = [\"a.toml\", \"b.toml\"]\n"
                                      "[cursor]\nblink = false\n");
  LoadedConfig loaded = load(main);
  // front() runs only when the check fails, and then there is at least one line to show.
  EXPECT_TRUE(loaded.problems.empty()) << problem_lines(loaded).front();
  // Both includes set the size, and the later one wins with 11 over 10. The wheel_lines value from
  // a.toml survives because b.toml doesn't mention it.
  EXPECT_EQ(loaded.config.font.size, 11.0F);
  EXPECT_EQ(loaded.config.mouse.wheel_lines, 5);
  EXPECT_FALSE(loaded.config.cursor.blink);
  // Sections merge key by key: what no file sets keeps its default.
  EXPECT_EQ(loaded.config.font.family, Config::defaults().font.family);
  EXPECT_THAT(loaded.files, ElementsAre(main, scratch.path("a.toml"), scratch.path("b.toml")));
  // An origin names the file whose value won and its line counted from 1: size is on the second
  // line of b.toml.
  EXPECT_EQ(loaded.origins.at("font.size"), (ValueOrigin{scratch.path("b.toml"), 2}));
  EXPECT_EQ(loaded.values_by_file.size(), 3u);
  // The include list is used up by the load, so the merged settings hold none even though the main
  // file names two files.
  EXPECT_TRUE(loaded.config.include.empty());

  // Now the main file sets the size too, and its own value beats both includes although they are
  // listed above it.
  scratch.write("config.toml", "include = [\"a.toml\", \"b.toml\"]\n[font]\nsize = 12\n");
  loaded = load(main);
  EXPECT_EQ(loaded.config.font.size, 12.0F);
  EXPECT_EQ(loaded.origins.at("font.size"), (ValueOrigin{main, 3}));
}

TEST(LoadLayers, AFileThatIncludesItselfIsReadOnce) {
  Scratch scratch;
  scratch.write("b.toml", "include = [\"config.toml\"]\n[font]\nsize = 20\n");
  const fs::path main =
      scratch.write("config.toml", "include = [\"b.toml\"]\n[mouse]\nwheel_lines = 7\n");
  // The chain is config.toml, b.toml, then config.toml again. The second visit is reported and
  // goes no further, and the values of both files still apply.
  const LoadedConfig loaded = load(main);
  EXPECT_THAT(problem_lines(loaded), ElementsAre(scratch.path("config.toml").string() +
                                                 ": error: this file includes itself"));
  EXPECT_EQ(loaded.config.font.size, 20.0F);
  EXPECT_EQ(loaded.config.mouse.wheel_lines, 7);
}

TEST(LoadLayers, IncludesStopEightDeep) {
  Scratch scratch;
  // Writes f0 to f9, each including the next. With f0 at depth 0, f8 is the eighth include down,
  // so nine files are read and the request for f9 is refused at the list's opening bracket, column
  // 11. f9 is never opened, so the missing f10 it names causes no second problem.
  for (int i = 0; i < 10; ++i) {
    scratch.write(fmt::format("f{}.toml", i),
                  fmt::format("include = [\"f{}.toml\"]\n[ai]\nmodel = \"m{}\"\n", i + 1, i));
  }
  const LoadedConfig loaded = load(scratch.path("f0.toml"));
  ASSERT_EQ(loaded.files.size(), 9u);
  EXPECT_EQ(loaded.files.back(), scratch.path("f8.toml"));
  EXPECT_THAT(problem_lines(loaded), ElementsAre(scratch.path("f8.toml").string() +
                                                 ":1:11: error: includes nest more than 8 deep"));
  // Each file overrides the one it includes, so the outermost value, m0, is left at the end.
  EXPECT_EQ(loaded.config.ai.model, "m0");
  EXPECT_EQ(loaded.values_by_file.size(), 9u);
}

TEST(LoadLayers, AMissingIncludeIsAnErrorAndTheRestApplies) {
  Scratch scratch;
  const fs::path main =
      scratch.write("config.toml", "include = [\"gone.toml\"]\n[font]\nsize = 15\n");
  const LoadedConfig loaded = load(main);
  EXPECT_THAT(problem_lines(loaded), ElementsAre(scratch.path("gone.toml").string() +
                                                 ": error: can't read it: " + enoent()));
  // The missing file stays in the list next to the main one, although nothing could be read from
  // it.
  EXPECT_THAT(loaded.files, ElementsAre(main, scratch.path("gone.toml")));
  EXPECT_EQ(loaded.config.font.size, 15.0F);
}

TEST(LoadLayers, IncludeNamesMustBeAListOfStrings) {
  Scratch scratch;
  scratch.write("a.toml", "[font]\nsize = 9\n");
  // A bare string and a list with one wrong element are both refused as a whole. a.toml isn't read
  // in either case, so the size stays at the default 13 and not 9.
  for (const char* include : {"\"a.toml\"", "[\"a.toml\", 3]"}) {
    const fs::path main = scratch.write("config.toml", fmt::format("include = {}\n", include));
    const LoadedConfig loaded = load(main);
    EXPECT_THAT(
        problem_lines(loaded),
        ElementsAre(main.string() + ":1:11: error: include must be a list of file names, like "
                                    "[\"colors.toml\"]"))
        << include;
    EXPECT_EQ(loaded.config.font.size, 13.0F);
  }
}

TEST(LoadLayers, TildeIncludesUseTheHomeFolder) {
  Scratch scratch;
  // Two files could answer to ~/extra.toml: one in the home folder with size 16, and one in a
  // folder really called ~ beside the config with size 17. The size tells which was read.
  scratch.write("profile/extra.toml", "[font]\nsize = 16\n");
  scratch.write("cfg/~/extra.toml", "[font]\nsize = 17\n");
  const fs::path main = scratch.write("cfg/config.toml", "include = [\"~/extra.toml\"]\n");
  EnvGuard env;
  // HOME is cleared first so that USERPROFILE is the only source of a home folder.
  env.set("HOME", std::nullopt);
  env.set("USERPROFILE", scratch.path("profile").string());
  EXPECT_EQ(load(main).config.font.size, 16.0F);
  env.set("USERPROFILE", std::nullopt);
  // With no home folder the tilde is an ordinary folder name.
  EXPECT_EQ(load(main).config.font.size, 17.0F);
  env.set("HOME", scratch.path("profile").string());
  EXPECT_EQ(load(main).config.font.size, 16.0F);
}

TEST(LoadLayers, ARefusedValueKeepsItsLastGoodValue) {
  Scratch scratch;
  const fs::path main = scratch.write("config.toml", "[font]\nsize = \"big\"\n");
  // There is no earlier result to fall back on, so the refused size becomes the default and the
  // message says so.
  const LoadedConfig first = load(main);
  EXPECT_THAT(problem_lines(first),
              ElementsAre(main.string() +
                          ":2:8: error: font.size must be a number from 6 to 72, not \"big\"; "
                          "using the default, 13.0"));
  EXPECT_EQ(first.config.font.size, 13.0F);

  scratch.write("config.toml", "[font]\nsize = 14\n");
  const LoadedConfig good = load(main, &first);
  EXPECT_TRUE(good.problems.empty());
  EXPECT_EQ(good.config.font.size, 14.0F);

  scratch.write("config.toml", "[font]\n\nsize = 99\n");
  const LoadedConfig kept = load(main, &good);
  EXPECT_THAT(problem_lines(kept),
              ElementsAre(main.string() +
                          ":3:8: error: font.size must be from 6 to 72, not 99; keeping 14"));
  EXPECT_EQ(kept.config.font.size, 14.0F);
  EXPECT_EQ(kept.origins.at("font.size").line, 2u);
}

TEST(LoadLayers, EntryListsAreReadEntryByEntry) {
  Scratch scratch;
  scratch.write("hosts.toml", "[[hosts]]\nname = \"included\"\n");
  const fs::path main = scratch.write("config.toml", R"(include = ["hosts.toml"]
snippets = [{ name = "list", command = "ls" }, 3]
profiles = [4, { name = "p", term = "xterm" }]

[[hosts]]
name = "mini"

[[hosts]]
address = "a@b"

[[ai_models]]
name = "first"

[[ai_models]]
provider = "openai-compatible"
)");
  const LoadedConfig loaded = load(main);
  // Each bad entry is left out alone, and its number counts from 1 within its own file and list:
  // the nameless host is number 2 in config.toml, whatever the include adds. The bare 3 and 4 in
  // the inline lists are dropped without a line here.
  EXPECT_THAT(
      problem_lines(loaded),
      ElementsAre(main.string() + ":8:1: error: host 2: needs a name; leaving it out",
                  main.string() + ":14:1: error: AI model 2: needs a name; leaving it out"));
  ASSERT_EQ(loaded.config.hosts.size(), 2u);
  // Entry lists are joined instead of replaced, with the included file's entries first. A single
  // value such as the font size would have been overridden.
  EXPECT_EQ(loaded.config.hosts[0].name, "included");
  EXPECT_EQ(loaded.config.hosts[1].name, "mini");
  ASSERT_EQ(loaded.config.snippets.size(), 1u);
  ASSERT_EQ(loaded.config.profiles.size(), 1u);
  EXPECT_EQ(loaded.config.profiles[0].term, "xterm");
  ASSERT_EQ(loaded.config.ai_models.size(), 1u);
}

TEST(LoadLayers, SafeModeReadsOnlyTheText) {
  Scratch scratch;
  // Holds a value of the wrong type, an unknown key and a host without a name. None of them may be
  // reported, because safe mode keeps the text but takes no settings from it.
  const std::string text = "[font]\nsize = \"big\"\nbogus = 1\n[[hosts]]\n";
  const fs::path main = scratch.write("config.toml", text);
  const fs::path policy = scratch.write("policy.toml", "[ai]\nenabled = false\n");
  const LoadedConfig loaded = load(main, nullptr, PolicySource::given({policy}), SafeMode::On);
  EXPECT_TRUE(loaded.problems.empty());
  EXPECT_EQ(loaded.text, text);
  // Only the policy is listed: it still applies in safe mode, while the settings file is left out
  // although its text was read.
  EXPECT_THAT(loaded.files, ElementsAre(policy));
  EXPECT_FALSE(loaded.config.ai.enabled);
  Config expected = Config::defaults();
  expected.ai.enabled = false;
  EXPECT_EQ(loaded.config, expected);
  EXPECT_EQ(loaded.safe_mode, SafeMode::On);
  EXPECT_TRUE(loaded.file_exists);
}

TEST(LoadLayers, ABrokenFileKeepsThePreviousSettings) {
  Scratch scratch;
  scratch.write("more.toml",
                "[mouse]\nwheel_lines = 4\n[[snippets]]\nname = \"s\"\ncommand = \"ls\"\n");
  const fs::path main =
      scratch.write("config.toml", "include = [\"more.toml\"]\n[font]\nsize = 15\n");
  const LoadedConfig good = load(main);
  ASSERT_TRUE(good.problems.empty());

  scratch.write("config.toml", "include = [\"more.toml\"]\n[font]\nsize = = 15\n");
  const LoadedConfig kept = load(main, &good);
  ASSERT_EQ(kept.problems.size(), 1u);
  EXPECT_EQ(kept.problems[0].position, (std::pair<uint64_t, uint64_t>{3, 8}));
  EXPECT_TRUE(kept.problems[0].message.ends_with("; keeping the last good config"))
      << kept.problems[0].message;
  // Everything comes from the earlier result, including the scalar and the snippet that came
  // through the include, and the include stays in the list of files.
  EXPECT_EQ(kept.config.font.size, 15.0F);
  EXPECT_EQ(kept.config.mouse.wheel_lines, 4);
  EXPECT_EQ(kept.config.snippets.size(), 1u);
  EXPECT_THAT(kept.files, ElementsAre(main, scratch.path("more.toml")));

  // Without a previous result nothing of the file (or its includes) was read.
  const LoadedConfig fresh = load(main);
  EXPECT_EQ(fresh.config, Config::defaults());
}

TEST(LoadLayers, AnUnreadableIncludeKeepsEveryPreviousValue) {
  Scratch scratch;
  scratch.write("more.toml", "[mouse]\nwheel_lines = 4\n");
  const fs::path main =
      scratch.write("config.toml", "include = [\"more.toml\"]\n[font]\nsize = 15\n");
  const LoadedConfig good = load(main);

  scratch.write("config.toml", "include = [\"more.toml\"]\n[font]\nsize = 16\n");
  // A folder takes the place of the include, so the path exists but reading it fails with EISDIR.
  // The file has to go first, since a folder can't be created over it.
  fs::remove(scratch.path("more.toml"));
  fs::create_directory(scratch.path("more.toml"));
  const LoadedConfig kept = load(main, &good);
  EXPECT_THAT(problem_lines(kept),
              ElementsAre(scratch.path("more.toml").string() +
                          ": error: can't read it: " + base::os_error(EISDIR).text()));
  // Unlike a missing include, one that exists but can't be read holds back the whole load: the
  // main file's new 16 isn't applied and the earlier 15 stays.
  EXPECT_EQ(kept.config.font.size, 15.0F);
  EXPECT_EQ(kept.config.mouse.wheel_lines, 4);
}

TEST(LoadLayers, ASettingsFileThatIsNoTextIsNotMissing) {
  Scratch scratch;
  // The byte FF never occurs in UTF-8, so the file can't be taken as text at all.
  const fs::path main = scratch.write("config.toml", "[font]\nsize = \xff\n");
  const LoadedConfig loaded = load(main);
  EXPECT_THAT(problem_lines(loaded),
              ElementsAre(main.string() + ": error: can't read it: it isn't UTF-8 text"));
  // The text is empty just as for a missing file; file_exists is what tells the two apart.
  EXPECT_TRUE(loaded.file_exists);
  EXPECT_EQ(loaded.text, std::nullopt);
}

// Only regular files of a sane size are read: a FIFO would block the load and
// a huge file would stall every program's start.
TEST(LoadLayers, OnlyRegularFilesOfASaneSizeAreRead) {
  Scratch scratch;
  ASSERT_EQ(::mkfifo(scratch.path("pipe.toml").c_str(), 0600), 0);
  // Sets the length to 17 MiB, just over the 16 MiB limit, without writing that much text. The two
  // refusals must then come in the order the includes are listed.
  std::filesystem::resize_file(scratch.write("huge.toml", ""), 17 * 1024 * 1024);
  const fs::path main = scratch.write("config.toml", "include = [\"pipe.toml\", \"huge.toml\"]\n");
  const LoadedConfig loaded = load(main);
  EXPECT_THAT(
      problem_lines(loaded),
      ElementsAre(
          scratch.path("pipe.toml").string() + ": error: can't read it: it isn't a regular file",
          scratch.path("huge.toml").string() + ": error: can't read it: it is larger than 16 MiB"));
}

using testing::theme_file_text;

// A value kept from an earlier load that no longer reads (its theme was
// deleted) falls back to its own default; the other settings and the locks
// stay.
TEST(LoadLayers, AKeptValueThatNoLongerFitsFallsBackAlone) {
  Scratch scratch;
  // The theme is found by its name in the themes folder beside config.toml.
  scratch.write("themes/mine.toml", theme_file_text("mine"));
  const fs::path policy = scratch.write("policy.toml", "[ai]\nenabled = false\n");
  const fs::path main =
      scratch.write("config.toml", "[appearance]\ntheme = \"mine\"\n[font]\nsize = 15\n");
  const LoadedConfig first = load(main, nullptr, PolicySource::given({policy}));
  ASSERT_TRUE(first.problems.empty()) << problem_lines(first).front();
  EXPECT_EQ(first.config.appearance.theme.text, "mine");

  // config.toml itself doesn't change; only the theme it names disappears, so its value is refused
  // on the next load.
  fs::remove(scratch.path("themes/mine.toml"));
  // The policy is passed again because each load takes its own; the earlier result is there only
  // for values to fall back on.
  const LoadedConfig second = load(main, &first, PolicySource::given({policy}));
  EXPECT_EQ(second.config.appearance.theme, Config::defaults().appearance.theme);
  EXPECT_EQ(second.config.font.size, 15.0F);
  EXPECT_FALSE(second.config.ai.enabled);
  // One key gives two problems, in order. First the value in the file is refused and the earlier
  // "mine" is kept; then that kept value turns out not to read either, and only this key goes to
  // its default.
  ASSERT_EQ(second.problems.size(), 2u);
  EXPECT_EQ(second.problems[0].key, "appearance.theme");
  EXPECT_TRUE(second.problems[0].message.ends_with("; keeping \"mine\""));
  EXPECT_EQ(second.problems[1].key, "appearance.theme");
  EXPECT_TRUE(second.problems[1].message.starts_with("the settings don't fit together ("));
  EXPECT_TRUE(second.problems[1].message.ends_with("); using the default for appearance.theme"));
}

}  // namespace
}  // namespace marlinth::config
