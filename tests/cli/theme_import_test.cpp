// `marlinth theme import`: other terminals' theme files made into the user's
// own themes through the real client, in a private home folder.

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "child_process.hpp"
#include "cli/theme_import_command.hpp"
#include "config/themes/theme_store.hpp"
#include "harness.hpp"
#include "support/text_files.hpp"

namespace marlinth::cli::testing {
namespace {

namespace fs = std::filesystem;
using test_support::put_file;
using test_support::read_file;

// A kitty theme of a small palette.
std::string kitty_theme(std::string_view background) {
  // Red climbs by 16 a color, from #002850 for color0 to #f02850 for color15, so it fits two hex
  // digits. The background is the one part callers vary; it makes the theme dark (#101418) or
  // light (#f8f8f0) and lets two sources of one name differ.
  std::string text = "# hand-made\n";
  for (int i = 0; i < 16; ++i)
    text += fmt::format("color{} #{:02x}{:02x}{:02x}\n", i, i * 16, 40, 80);
  text += fmt::format("foreground #e0e0e0\nbackground {}\n", background);
  return text;
}

// googletest makes a new fixture for each test, so a theme imported in one test can't take an ID
// that another expects.
class ThemeImport : public ::testing::Test {
 protected:
  fs::path themes() const { return fs::path(sandbox_.root()) / "config/marlinth/themes"; }
  fs::path config_file() const { return fs::path(sandbox_.root()) / "config/marlinth/config.toml"; }
  // Sources lie outside the themes folder, so a theme in the list got there by an import. `name`
  // may hold a folder, which gives two sources the same file name; a kitty theme takes its own
  // name from that file name.
  fs::path source(const std::string& name, const std::string& text) const {
    const fs::path path = fs::path(sandbox_.root()) / "sources" / name;
    put_file(path, text);
    return path;
  }
  // Asks the client itself, so the rows that expect the usage after an error need no copy of the
  // text here.
  std::string usage() const { return sandbox_.run({"theme", "help"}).out; }

  Sandbox sandbox_;
};

TEST_F(ThemeImport, ImportsAThemeTheListShows) {
  const fs::path file = source("harbor-night.conf", kitty_theme("#101418"));
  RunResult result = sandbox_.run({"theme", "import", file.string()});
  ASSERT_EQ(result.status, 0) << result.err;
  // The source's stem gives both names: "harbor-night" is the ID and the file's stem, and "Harbor
  // Night" is the name shown.
  const fs::path written = themes() / "harbor-night.toml";
  EXPECT_EQ(result.out,
            "Imported Harbor Night (dark, from a kitty theme) as harbor-night in " +
                written.string() +
                "\nChoose it in Settings or the palette, or: marlinth config set appearance.theme "
                "harbor-night\n");
  EXPECT_EQ(result.err, "");
  // The first line of the written file names the kind of source and its file name, without the
  // folder.
  EXPECT_TRUE(read_file(written).starts_with(
      "# Harbor Night, imported from a kitty theme (harbor-night.conf).\n"));

  result = sandbox_.run({"theme", "list"});
  // The leading newline ties the ID to the start of a line. There is a line before it because the
  // built-in themes are listed first.
  EXPECT_NE(result.out.find("\nharbor-night               Harbor Night (dark, yours)\n"),
            std::string::npos)
      << result.out;

  // The same file again changes nothing; a light one of the same name gets "-2".
  result = sandbox_.run({"theme", "import", file.string()});
  EXPECT_EQ(result.status, 0) << result.err;
  // The " in " after the ID matters: with "harbor-night" alone, "harbor-night-2" would match too.
  EXPECT_NE(result.out.find(" as harbor-night in "), std::string::npos) << result.out;
  result = sandbox_.run(
      {"theme", "import", source("other/harbor-night.conf", kitty_theme("#f8f8f0")).string()});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with(
      "Imported Harbor Night (light, from a kitty theme) as harbor-night-2 in "))
      << result.out;
}

TEST_F(ThemeImport, ArgumentRows) {
  // The rows share one sandbox and run in order. The three successful ones import this same file,
  // which keeps its ID "quay" because a repeated import of the same theme takes no new one.
  const std::string file = source("quay.conf", kitty_theme("#000000")).string();
  const std::string use_line = "appearance.theme = \"quay\"\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    // An empty text matches any output, so the failing rows are judged by status and standard
    // error.
    std::string out_ends;  // the end of standard output
    std::string err;
  };
  const std::string usage_text = usage();
  // The rows show that `--use` is never taken for the FILE, may stand before or after it, and may
  // be repeated. A wrong argument is echoed escaped. Argument mistakes bring the usage with them;
  // a file that can't be read or is a folder brings its own message alone.
  const Case cases[] = {
      {{"import"}, 2, "", "marlinth: import takes a theme FILE\n\n" + usage_text + "\n"},
      {{"import", "--use"}, 2, "", "marlinth: import takes a theme FILE\n\n" + usage_text + "\n"},
      {{"import", file, "second\x1b"},
       2,
       "",
       "marlinth: unknown argument \"second\\u{1b}\"\n\n" + usage_text + "\n"},
      {{"import", "--use", file}, 0, use_line, ""},
      {{"import", file, "--use", "--use"}, 0, use_line, ""},
      {{"import", file}, 0, "marlinth config set appearance.theme quay\n", ""},
      {{"import", "no-such.conf"},
       2,
       "",
       "marlinth: no-such.conf: No such file or directory (os error 2)\n"},
      {{"import", fs::path(file).parent_path().string()},
       2,
       "",
       "marlinth: " + fs::path(file).parent_path().string() +
           ": isn't a theme file (a theme is a few kilobytes)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"theme"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult result = sandbox_.run(args);
    // Joins the row's words to tell in a failure which row it was.
    std::string what;
    for (const std::string& arg : c.args) what += arg + " ";
    EXPECT_EQ(result.status, c.status) << what << ": " << result.err;
    EXPECT_TRUE(result.out.ends_with(c.out_ends)) << what << ": " << result.out;
    EXPECT_EQ(result.err, c.err) << what;
  }
  // --use wrote the setting the settings file now holds.
  EXPECT_NE(read_file(config_file()).find("theme = \"quay\""), std::string::npos);
}

TEST_F(ThemeImport, APolicyLockAfterTheImportKeepsTheThemeFile) {
  // The policy fixes another theme than the one imported, so choosing "locked" must be refused.
  // The test calls the import function directly, which lets it hand in its own policy file.
  const fs::path policy = fs::path(sandbox_.root()) / "policy.toml";
  put_file(policy, "[appearance]\ntheme = \"lamplight\"\n");
  ThemeImportRequest request{
      .file = source("locked.conf", kitty_theme("#000000")).string(),
      .use = true,
      .config_file = config_file(),
      .themes_folder = themes(),
      .policy = config::PolicySource::given({policy}),
  };
  // The import comes first and the setting second, so the refusal arrives when the theme is
  // already written. The error speaks of the setting alone.
  auto result = run_theme_import(request);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().chain(), "appearance.theme is set by policy (" + policy.string() +
                                        "), so it can't be changed here");
  EXPECT_TRUE(fs::exists(themes() / "locked.toml"));
  // The new theme can be found in this process at once, even though the call as a whole failed.
  EXPECT_NE(config::find_theme("locked"), nullptr);
}

TEST_F(ThemeImport, HostileNamesAreShownEscapedAndWrittenSafely) {
  // The control characters stand raw inside the JSON string, which strict JSON forbids; the import
  // takes them all the same. U+2028 is a line separator but not a control character, so it shows
  // where the two kinds of output differ.
  std::string scheme = "{\"name\": \"Evil\x1b]0;x\x07\nline\u2028\", ";
  for (const char* key : {"black", "red", "green", "yellow", "blue", "purple", "cyan", "white",
                          "brightBlack", "brightRed", "brightGreen", "brightYellow", "brightBlue",
                          "brightPurple", "brightCyan", "brightWhite"}) {
    // Each color leaves a comma behind, so the foreground and background must come last to close
    // the object.
    scheme += fmt::format("\"{}\": \"#123456\", ", key);
  }
  scheme += "\"foreground\": \"#ffffff\", \"background\": \"#000000\"}";
  const RunResult result = sandbox_.run({"theme", "import", source("evil.json", scheme).string()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
  // On the terminal the controls become escapes, with the newline as `\n`, while U+2028 passes
  // unchanged.
  EXPECT_TRUE(result.out.starts_with("Imported Evil\\u{1b}]0;x\\u{7}\\nline\u2028 (dark, "))
      << result.out;
  // The ID comes from the name inside the JSON, not from evil.json. It is in lower case, each run
  // of other characters becomes one hyphen, and none is left at the end.
  const std::string text = read_file(themes() / "evil-0-x-line.toml");
  // In the file's comment ESC, BEL, the newline and U+2028 each become U+FFFD. A newline kept
  // there would end the comment and leave the rest of the name to be read as TOML; "# Only" on the
  // second line shows that the first stayed whole.
  EXPECT_TRUE(
      text.starts_with("# Evil\uFFFD]0;x\uFFFD\uFFFDline\uFFFD, imported from a Windows "
                       "Terminal theme (evil.json).\n# Only"))
      << text;
  // The list has to parse the written file to show it, so this also proves it readable.
  EXPECT_NE(sandbox_.run({"theme", "list"}).out.find("evil-0-x-line "), std::string::npos);
}

TEST_F(ThemeImport, AKilledImportLeavesNoHalfTheme) {
  // A large source keeps the client busy long enough to be caught at
  // different moments; the theme file is either absent or whole after each.
  std::string text = kitty_theme("#000000");
  // The million characters are one comment line: more to read, but no change to the theme.
  text += "#" + std::string(1000 * 1000, 'x') + "\n";
  const fs::path file = source("caught.conf", text);
  const fs::path theme = themes() / "caught.toml";
  // One undisturbed import gives the bytes to compare with. This relies on the same source giving
  // the same file each time.
  const RunResult whole = sandbox_.run({"theme", "import", file.string()});
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string expected = read_file(theme);
  for (int round = 0; round < 40; ++round) {
    // Without this the file of an earlier round would still be there, and the check below would
    // say nothing about this round's client.
    fs::remove(theme);
    test_support::ChildProcess child(kClient, {"theme", "import", file.string()});
    // Let the client run a little longer each round before it is killed.
    for (int spin = 0; spin < round * 20; ++spin) std::this_thread::yield();
    ::kill(child.pid(), SIGKILL);
    // Waiting first makes sure that the client is gone and can't write while the file is read. How
    // it ended is left open, since it may finish before the signal arrives.
    ASSERT_TRUE(child.wait_exit().has_value());
    if (fs::exists(theme)) {
      EXPECT_EQ(read_file(theme), expected) << "round " << round;
    }
  }
}

// Imports of one theme name at once take turns choosing ids: each gets an id
// of its own and its file, and says so.
TEST_F(ThemeImport, ConcurrentImportsOfOneNameEachGetTheirOwnId) {
  constexpr int kImports = 8;
  std::vector<test_support::ChildProcess> imports;
  // A moved-from ChildProcess still ends its process: no reallocation.
  imports.reserve(kImports);
  // All are started before the next loop waits for the first, so they can overlap. The backgrounds
  // run from #101400 to #101407: a source equal to another would count as the same theme and share
  // its ID.
  for (int i = 0; i < kImports; ++i) {
    const fs::path file =
        source(fmt::format("{}/harbor-night.conf", i), kitty_theme(fmt::format("#1014{:02x}", i)));
    imports.emplace_back(kClient, std::vector<std::string>{"theme", "import", file.string()});
  }
  std::set<std::string> ids;
  for (auto& import : imports) {
    const auto line = import.read_line();
    EXPECT_EQ(import.wait_exit(), 0) << import.read_stderr();
    ASSERT_TRUE(line);
    const auto as = line->find(" as ");
    ASSERT_NE(as, std::string::npos) << *line;
    // Takes the word after " as ". In "Imported Harbor Night (dark, from a kitty theme) as
    // harbor-night-2 in ..." `as` is 48, the ID starts at 52 and the next space is at 66, so the
    // length is 66 - 48 - 4 = 14.
    ids.insert(line->substr(as + 4, line->find(' ', as + 4) - as - 4));
  }
  // A set drops duplicates, so eight entries mean that no two imports reported the same ID.
  EXPECT_EQ(ids.size(), static_cast<size_t>(kImports));
  for (const std::string& id : ids) EXPECT_TRUE(fs::exists(themes() / (id + ".toml"))) << id;
}

}  // namespace
}  // namespace marlinth::cli::testing
