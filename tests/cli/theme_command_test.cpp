// `marlinth theme`: its usage, the listing of built-in and user themes, and
// theme files that try to write to the terminal.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness.hpp"
#include "support/text_files.hpp"

namespace marlinth::cli::testing {
namespace {

namespace fs = std::filesystem;
using test_support::put_file;

// Compared whole with what the client prints, so a change of wording or spacing there must be made
// here too. The text ends in one newline; the unknown-word case below expects one more after it.
const std::string kThemeUsage = R"(Usage: marlinth theme <command>

Commands:
  list                  List the themes, built-in and your own, with their IDs
  import FILE [--use]   Make a theme of your own from another terminal's theme file:
                        an iTerm2 .itermcolors file, a Ghostty theme, an Alacritty TOML
                        theme, a Windows Terminal color scheme (JSON) or a kitty theme.
                        --use makes it the theme (appearance.theme)

Your themes are in the themes folder beside the config file; Settings and the palette
list them with the built-in ones. Dropping a theme file on Settings imports it too.
)";

// A theme file as the store reads it; `id` and `name` are TOML string bodies.
std::string theme_file(const std::string& id, const std::string& name,
                       const std::string& appearance) {
  // The bodies go between the quotes as they come. A caller can therefore pass a TOML escape,
  // which the reader decodes, but a bare quote or backslash would break the file. The colors are
  // fixed, with sixteen in `ansi`.
  return "id = \"" + id + "\"\nname = \"" + name + "\"\nappearance = \"" + appearance +
         "\"\n\n[colors]\nforeground = \"#c0c0c0\"\nbackground = \"#101010\"\ncursor = "
         "\"#ffffff\"\nansi = [\"#000000\", \"#800000\", \"#008000\", \"#808000\", \"#000080\", "
         "\"#800080\", \"#008080\", \"#c0c0c0\", \"#808080\", \"#ff0000\", \"#00ff00\", "
         "\"#ffff00\", \"#0000ff\", \"#ff00ff\", \"#00ffff\", \"#ffffff\"]\n";
}

TEST(ThemeCommand, UsageUnknownWordsAndNoHome) {
  Sandbox sandbox;
  // The empty word stands for no word at all: `args` stays at "theme" alone, and the result must
  // equal the help.
  for (const std::string word : {"", "-h", "help", "--help"}) {
    std::vector<std::string> args{"theme"};
    if (!word.empty()) args.push_back(word);
    const RunResult result = sandbox.run(args);
    EXPECT_EQ(result.status, 0) << word;
    EXPECT_EQ(result.out, kThemeUsage) << word;
  }
  // A wrong word gives status 2, and the usage moves to standard error, below the message and a
  // blank line.
  RunResult result = sandbox.run({"theme", "lst"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "marlinth: unknown theme command \"lst\"\n\n" + kThemeUsage + "\n");

  // Without a home folder even `help` fails with status 2, though it worked above: finding the
  // config folder comes before acting on the word.
  const Env no_home{{"HOME", std::nullopt}, {"XDG_CONFIG_HOME", std::nullopt}};
  for (const std::string word : {"help", "list"}) {
    result = sandbox.run({"theme", word}, RunOptions().with_env(no_home));
    EXPECT_EQ(result.status, 2) << word;
    EXPECT_EQ(result.out, "") << word;
    EXPECT_EQ(result.err, "marlinth: can't tell where the config goes (no home folder)\n");
  }
}

TEST(ThemeCommand, ListsBuiltInThemesThenTheUsersWithTheirIds) {
  Sandbox sandbox;
  const fs::path themes = fs::path(sandbox.root()) / "config/marlinth/themes";
  const std::string long_id = "a-very-long-theme-id-beyond-the-column";
  put_file(themes / "a.toml", theme_file("mine", "My Theme", "light"));
  put_file(themes / "b.toml", theme_file(long_id, "Long", "dark"));

  // A further word after `list` changes nothing; the status is still 0.
  const RunResult result = sandbox.run({"theme", "list", "ignored"});
  ASSERT_EQ(result.status, 0) << result.err;
  // Sorting by ID or by name would put "Long" first, so this order is that of the files, a.toml
  // before b.toml. The long ID has 38 characters, more than the column's 26; it is printed whole
  // with one space after it.
  EXPECT_TRUE(result.out.ends_with("mine                       My Theme (light, yours)\n" +
                                   long_id + " Long (dark, yours)\n"))
      << result.out;
  // Built-in themes come first, without ", yours", their ids padded to 26.
  const std::string first = result.out.substr(0, result.out.find('\n'));
  // Guards the index below: position 26 is the space after the padded ID, and more than 27
  // characters means that a name follows it.
  ASSERT_GT(first.size(), 27u);
  EXPECT_EQ(first[26], ' ');
  EXPECT_EQ(first.find(", yours"), std::string::npos);
  EXPECT_TRUE(first.ends_with("(dark)") || first.ends_with("(light)")) << first;
}

TEST(ThemeCommand, ControlCharactersInThemeFilesAreShownEscaped) {
  Sandbox sandbox;
  const fs::path themes = fs::path(sandbox.root()) / "config/marlinth/themes";
  put_file(themes / "evil.toml",
           theme_file("evil\\u001b[2J", "Name\\u001b]0;title\\u0007", "dark"));
  const RunResult result = sandbox.run({"theme", "list"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(result.out.find('\x07'), std::string::npos);
  EXPECT_NE(result.out.find("evil\\u{1b}[2J"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(" Name\\u{1b}]0;title\\u{7} (dark, yours)\n"), std::string::npos)
      << result.out;
}

}  // namespace
}  // namespace marlinth::cli::testing
