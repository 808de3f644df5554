// Theme import: recognising the format, names and ids, the theme text, and
// putting the file into a real themes folder without replacing, shadowing
// or half-writing a theme.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/themes/theme_file.hpp"
#include "config/themes/theme_import.hpp"
#include "config/themes/theme_store.hpp"
#include "config/themes/theme_text_write.hpp"
#include "foreign_samples.hpp"
#include "support/text_files.hpp"

namespace marlinth::config {
namespace {

namespace fs = std::filesystem;
using test_support::put_file;
using test_support::read_file;
using test_support::TempFolder;
using testing::kSample;

// Lets one string column cover both outcomes, with "none" for a text no rule recognises.
std::string format_name(std::optional<ThemeFormat> format) {
  return format ? std::string(display_name(*format)) : "none";
}

// The cases show the order of the rules. An .itermcolors suffix beats Ghostty text, an XML start
// beats a .json name, a .json name beats "[colors]", and "[colors]" beats a palette line, even
// when it stands in a comment. Suffixes match in any case, "[Colors]" does not. Detection looks
// only for a sign of the format and doesn't check that colours can be read: "color7" with a line
// feed and no value is already kitty.
TEST(ThemeImport, DetectionTakesTheFirstRuleThatHolds) {
  struct Case {
    std::string text;
    std::string file_name;
    std::string format;
  } cases[] = {
      {"palette = 1=#fff", "Harbor.ITERMCOLORS", "iTerm2"},
      {" \n\t<?xml version", "x.json", "iTerm2"},
      {"\u3000{\"name\": 1}", "theme.conf", "Windows Terminal"},
      {"[colors]", "scheme.JSON", "Windows Terminal"},
      {"# [colors] in a comment\npalette = 0=#000000\n", "ghostty", "Alacritty"},
      {"[Colors]\n", "a", "none"},
      {"x = 1\n  palette =0=#000\n", "a", "Ghostty"},
      {"background = #000\n\u00a0palette\u2003= 0=#000\n", "a", "Ghostty"},
      {"color07 #777777\n", "a", "kitty"},
      {"\ncolor7\t#777777\n", "a", "kitty"},
      {"color123 #777777\n", "a", "none"},
      {"color7\n", "a", "kitty"},
      {"color7", "a", "none"},  // the pattern needs white space after the number
      {"mycolor7 #777777\n", "a", "none"},
      {"", "", "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_name(detect_theme_format(c.text, c.file_name)), c.format)
        << c.file_name << ": " << c.text;
  }
}

// A known suffix is removed only in lower case, so .yaml and .ITERMCOLORS stay in the name. Dashes
// and underscores become spaces, and a word gets a capital unless it already has one inside, as in
// "deepSea". The id is the name in lower case, with each run of characters other than a-z and 0-9
// made one "-" and none kept at the ends. An id that belongs to a built-in theme gets "-imported".
TEST(ThemeImport, NamesAndIds) {
  struct Case {
    std::string file_name;
    std::string name;
    std::string id;
  } cases[] = {
      {"harbor-night.conf", "Harbor Night", "harbor-night"},
      {"deepSea_storm.toml", "deepSea Storm", "deepsea-storm"},
      {"Quiet Harbor.itermcolors", "Quiet Harbor", "quiet-harbor"},
      {"Paper.Mint.json", "Paper.Mint", "paper-mint"},
      {"theme.yaml", "Theme.yaml", "theme-yaml"},
      {"Harbor.ITERMCOLORS", "Harbor.ITERMCOLORS", "harbor-itermcolors"},
      {"lamplight.conf", "Lamplight", "lamplight-imported"},
      {"___.conf", "Imported theme", "imported-theme"},
      {".conf", ".conf", "conf"},
      {"", "Imported theme", "imported-theme"},
      {"café noir.conf", "Café Noir", "caf-noir"},
      {"straße.toml", "Straße", "stra-e"},
      {"ßig.toml", "SSig", "ssig"},
      {"東京-night", "東京 Night", "night"},
      {"--a--b--", "A B", "a-b"},
  };
  for (const Case& c : cases) {
    const std::string name = theme_name_from_file(c.file_name);
    EXPECT_EQ(name, c.name) << c.file_name;
    // The id comes from the finished name, not from the file name, which matters for "ßig": its
    // capital is "SS", so the id is "ssig" and not "ig".
    EXPECT_EQ(theme_id_from_name(name), c.id) << c.file_name;
  }
  // A second fallback, apart from the file-name one: a given name without a usable character
  // becomes "imported", while a file with no usable name is called "Imported theme" and gets its
  // id from that.
  EXPECT_EQ(theme_id_from_name("!!!"), "imported");
  EXPECT_EQ(theme_id_from_name("Café Noir"), "caf-noir");
  // Ids are cut to 64 characters, a "-" at the cut dropped.
  EXPECT_EQ(theme_id_from_name(std::string(100, 'a')), std::string(64, 'a'));
  // Here the id would be 63 letters, "-" and "b", 65 characters. The cut at 64 leaves the "-"
  // last, and dropping it leaves 63.
  EXPECT_EQ(theme_id_from_name(std::string(63, 'a') + " b"), std::string(63, 'a'));
}

// The [colors] table of a theme text, without its cursor_text line (Windows
// Terminal schemes have no such colour).
std::string colors_table(const std::string& text) {
  // The text must contain "[colors]": without it find gives npos and substr throws. Starting here
  // drops the header, which differs between formats because it names the format and the file.
  std::string table = text.substr(text.find("[colors]"));
  const size_t line = table.find("cursor_text = ");
  // The length runs up to and including the line feed, so no blank line is left behind to spoil
  // the comparison.
  if (line != std::string::npos) table.erase(line, table.find('\n', line) + 1 - line);
  return table;
}

// The file names differ in case and suffix but all come down to the name "Sample", so the name and
// id can be compared along with the colours.
TEST(ThemeImport, OnePaletteInAllFiveFormatsGivesTheSameColors) {
  struct Case {
    std::string file_name;
    std::string text;
    std::string format;
  } cases[] = {
      {"Sample.itermcolors", testing::iterm2_text(kSample), "iTerm2"},
      {"sample.json", testing::windows_terminal_text(kSample, "Sample"), "Windows Terminal"},
      {"sample.toml", testing::alacritty_text(kSample), "Alacritty"},
      {"sample", testing::ghostty_text(kSample), "Ghostty"},
      {"sample.conf", testing::kitty_text(kSample), "kitty"},
  };
  std::optional<std::string> first;
  for (const Case& c : cases) {
    auto converted = convert_theme(c.text, c.file_name);
    ASSERT_TRUE(converted) << c.format << ": " << converted.error().chain();
    EXPECT_EQ(converted->format, c.format);
    EXPECT_EQ(converted->name, "Sample") << c.format;
    EXPECT_EQ(converted->id, "sample") << c.format;
    EXPECT_TRUE(converted->dark) << c.format;
    const std::string table = colors_table(converted->text);
    // The iTerm2 table comes first and becomes the reference, so a fault in that reader would show
    // up as a mismatch in the other four.
    if (!first) first = table;
    EXPECT_EQ(table, *first) << c.format;
  }
}

TEST(ThemeImport, TheThemeTextIsExact) {
  auto converted = convert_theme(testing::kitty_text(kSample), "sample.conf");
  ASSERT_TRUE(converted) << converted.error().chain();
  EXPECT_EQ(converted->text,
            "# Sample, imported from a kitty theme (sample.conf).\n"
            "# Only its colors came over; its license is as its authors published it.\n"
            "\n"
            "id = \"sample\"\n"
            "name = \"Sample\"\n"
            "family = \"Your themes\"\n"
            "appearance = \"dark\"\n"
            "\n"
            "[colors]\n"
            "foreground = \"#e8e2d0\"\n"
            "background = \"#1a1814\"\n"
            "cursor = \"#f5c050\"\n"
            "cursor_text = \"#101010\"\n"
            "selection_background = \"#3a3630\"\n"
            "# ANSI 0\u201315: black, red, green, yellow, blue, magenta, cyan, white, then the "
            "bright eight.\n"
            "ansi = [\n"
            "  \"#1c1b19\", \"#d0413a\", \"#5f9a3c\", \"#c9a43f\", \"#3f6fb5\", \"#9c5fb5\", "
            "\"#3f9fa5\", \"#d7d0c0\",\n"
            "  \"#4d4a44\", \"#f0605a\", \"#7fc05c\", \"#e9c45f\", \"#5f8fd5\", \"#bc7fd5\", "
            "\"#5fbfc5\", \"#fdf6e3\",\n"
            "]\n");
  // Reads the text back as a user theme, the origin it would have in a themes folder, to show that
  // the writer and the parser agree.
  auto theme = parse_theme(converted->text, ThemeOrigin::User);
  ASSERT_TRUE(theme) << theme.error().chain();
  EXPECT_EQ(theme->colors.cursor, Rgb{kSample.cursor});

  // Without the optional colours: the cursor is the foreground, and the
  // cursor text and selection lines are left out.
  std::string plain;
  // Padding to six digits is needed: a colour below 0x100000 would otherwise print with fewer
  // digits and not be read as the same colour.
  for (size_t i = 0; i < 16; ++i) plain += fmt::format("color{} #{:06x}\n", i, kSample.ansi[i]);
  plain += "foreground #ABCDEF\nbackground #000\n";
  converted = convert_theme(plain, "plain.conf");
  ASSERT_TRUE(converted) << converted.error().chain();
  // Expecting the ANSI comment directly after the cursor line shows that no optional line was
  // written between them, and that #ABCDEF is written in lower case.
  EXPECT_NE(converted->text.find("\ncursor = \"#abcdef\"\n# ANSI"), std::string::npos)
      << converted->text;
  EXPECT_EQ(converted->text.find("cursor_text"), std::string::npos);
  EXPECT_EQ(converted->text.find("selection_background"), std::string::npos);
}

// Gaps are reported one at a time, in a fixed order: the lowest missing ANSI slot, then the
// foreground, then the background. The last four cases pin dark against light. They fit a
// luminance in linear light, weighted by channel, with the line at one half: grey bb gives about
// 0.497 and grey bc about 0.503, pure green about 0.72 and pure red about 0.21. A plain average of
// the channels couldn't tell green from red.
TEST(ThemeImport, MissingColorsAndAppearance) {
  struct Case {
    std::string name;
    std::string kitty_text;
    std::string result;  // the message, or the appearance
  };
  std::string ansi;
  for (size_t i = 0; i < 16; ++i) ansi += fmt::format("color{} #{:06x}\n", i, kSample.ansi[i]);
  const Case cases[] = {
      {"no yellow", "color0 #000\ncolor1 #000\ncolor2 #000\nforeground #fff\nbackground #000\n",
       "has no color 3 of the 16"},
      {"no ANSI 0 and no foreground", "color1 #000\nbackground #000\n", "has no color 0 of the 16"},
      {"no foreground and no background", ansi, "has no foreground color"},
      {"no background", ansi + "foreground #fff\n", "has no background color"},
      {"a later background that is no colour",
       ansi + "foreground #fff\nbackground #000\nbackground none\n", "has no background color"},
      {"#bbbbbb", ansi + "foreground #000\nbackground #bbbbbb\n", "dark"},
      {"#bcbcbc", ansi + "foreground #000\nbackground #bcbcbc\n", "light"},
      {"pure green", ansi + "foreground #000\nbackground #00ff00\n", "light"},
      {"pure red", ansi + "foreground #000\nbackground #ff0000\n", "dark"},
  };
  for (const Case& c : cases) {
    auto converted = convert_theme(c.kitty_text, "k.conf");
    const std::string result =
        converted ? (converted->dark ? "dark" : "light") : converted.error().chain();
    EXPECT_EQ(result, c.result) << c.name;
  }
  // A valid TOML text that mentions [colors only in a comment has no colours.
  auto converted = convert_theme("# [colors]\n", "a.toml");
  // The commented "[colors]" is enough for detection to choose Alacritty, so the failure is about
  // a missing colour and not about an unknown format.
  ASSERT_FALSE(converted);
  EXPECT_EQ(converted.error().chain(), "has no color 0 of the 16");
  // No detection rule holds for this text or its file name, so the message lists the formats that
  // can be read.
  converted = convert_theme("nothing here\n", "a.txt");
  ASSERT_FALSE(converted);
  EXPECT_EQ(converted.error().chain(),
            "isn't a theme Marlinth can read: an iTerm2 .itermcolors file, a Ghostty theme, an "
            "Alacritty TOML theme, a Windows Terminal color scheme or a kitty theme");
}

// A Windows Terminal scheme of the sample palette named `name`, as JSON text
// (the name written as a JSON string body).
std::string named_scheme(const std::string& json_name) {
  return testing::windows_terminal_text(kSample, json_name);
}

// The name goes into two places under different rules. In the comment, a line feed would end the
// line and let "id = 'lamplight'" stand as a line of its own, so control characters other than
// tab, and U+2028 and U+2029, become U+FFFD; U+0085 stays. In the name value nothing is replaced,
// only written so that it parses back. Both are cut to 256 characters.
TEST(ThemeImport, HostileNamesStayInOneCommentLineAndReadBack) {
  struct Case {
    std::string what;
    std::string name;          // as the scheme gives it
    std::string comment_name;  // as the first line shows it
  } cases[] = {
      {"a line feed", "Evil\nid = 'lamplight'", "Evil\uFFFDid = 'lamplight'"},
      {"controls", "A\x1b[2J\x7f\r\tB", "A\uFFFD[2J\uFFFD\uFFFD\tB"},
      {"line separators", "A\u2028B\u2029C\u0085D", "A\uFFFDB\uFFFDC\u0085D"},
      {"quotes and backslashes", "It's \\ back'slash", "It's \\ back'slash"},
      {"a mebibyte", std::string(1024 * 1024, 'x'), std::string(256, 'x')},
  };
  for (const Case& c : cases) {
    auto converted = convert_theme(named_scheme(c.name), "evil.json");
    ASSERT_TRUE(converted) << c.what << ": " << converted.error().chain();
    const std::string& text = converted->text;
    // Checking on into the second line shows that the header line ends exactly where it should.
    EXPECT_TRUE(text.starts_with("# " + c.comment_name +
                                 ", imported from a Windows Terminal "
                                 "theme (evil.json).\n# Only its colors"))
        << c.what << ": " << text.substr(0, 400);
    // No cursor text in a Windows Terminal scheme: 18 lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 18) << c.what;
    auto theme = parse_theme(text, ThemeOrigin::User);
    ASSERT_TRUE(theme) << c.what << ": " << theme.error().chain();
    // Compares with the name as given, not with the comment form. The substr changes only the
    // mebibyte case, as the other names are shorter than 256 bytes.
    EXPECT_EQ(theme->name, c.name.substr(0, 256)) << c.what;
    EXPECT_EQ(theme->id, converted->id) << c.what;
  }
}

// Gives each test its own sources and themes folder, as GoogleTest builds a new fixture object per
// test. The themes folder is only a path at first: neither it nor its parent "config" is made
// here, so the first import has to make both.
class ImportFolder : public ::testing::Test {
 protected:
  // Writes a file to import and returns its path. The name may contain a folder, as in
  // "other/harbor.conf", which allows two sources with the same file name.
  fs::path source(const std::string& name, const std::string& text) {
    const fs::path path = sources_.path() / name;
    put_file(path, text);
    return path;
  }
  const fs::path& themes() const { return themes_; }

  // The names of the files in the themes folder.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    // With the error_code form a missing themes folder gives an empty list instead of an
    // exception.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(themes_, error)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::ranges::sort(names);
    return names;
  }

  TempFolder sources_{"marlinth-import-sources"};
  TempFolder home_{"marlinth-import-themes"};
  // Must be declared after home_: members are initialised in order of declaration, and this one
  // reads home_.path().
  fs::path themes_ = home_.path() / "config" / "themes";
};

TEST_F(ImportFolder, ImportsIntoAFolderItMakes) {
  auto imported = import_theme(source("harbor-night.conf", testing::kitty_text(kSample)), themes());
  ASSERT_TRUE(imported) << imported.error().chain();
  EXPECT_EQ(imported->id, "harbor-night");
  EXPECT_EQ(imported->name, "Harbor Night");
  EXPECT_EQ(imported->format, "kitty");
  EXPECT_EQ(imported->path, themes() / "harbor-night.toml");
  // The text in the result is exactly what is on disk, so other tests may use it in place of
  // reading the file.
  EXPECT_EQ(read_file(imported->path), imported->text);
  // Nothing is loaded between the two calls: import_theme itself has to make the new theme visible
  // to find_theme.
  const Theme* found = find_theme("harbor-night");
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(found->user);
  EXPECT_EQ(found->name, "Harbor Night");
  // The umask can be read only by setting it, so it is set to 0 and put back at once. It belongs
  // to the whole process, and files made in between would get wider permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat info {};
  ASSERT_EQ(::stat(imported->path.c_str(), &info), 0);
  // The file gets the permissions of any newly created file, for example 0644 under a umask of
  // 022. One written through a private temporary file and left at 0600 would fail here.
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST_F(ImportFolder, CollisionsNeverReplaceOrShadowATheme) {
  // The same file twice: nothing changes the second time.
  const fs::path first = source("harbor.conf", testing::kitty_text(kSample));
  auto imported = import_theme(first, themes());
  ASSERT_TRUE(imported) << imported.error().chain();
  struct stat before {};
  ASSERT_EQ(::stat(imported->path.c_str(), &before), 0);
  auto again = import_theme(first, themes());
  ASSERT_TRUE(again) << again.error().chain();
  EXPECT_EQ(again->id, "harbor");
  struct stat after {};
  ASSERT_EQ(::stat(again->path.c_str(), &after), 0);
  // Equal contents wouldn't be enough: writing the same text to a new file and renaming it over
  // the old one would change the inode.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(listing(), std::vector<std::string>{"harbor.toml"});

  // Another file of the same name gets "-2"; the first stays as it was.
  std::string other_text = testing::kitty_text(kSample) + "background #ffffff\n";
  // The added line overrides the sample's background, since a later kitty line wins. White
  // therefore marks the themes made from other_text, and the sample's background marks those that
  // were there before.
  auto other = import_theme(source("other/harbor.conf", other_text), themes());
  ASSERT_TRUE(other) << other.error().chain();
  EXPECT_EQ(other->id, "harbor-2");
  EXPECT_EQ(read_file(themes() / "harbor.toml"), imported->text);
  EXPECT_EQ(find_theme("harbor")->colors.background, Rgb{kSample.background});
  EXPECT_EQ(find_theme("harbor-2")->colors.background, Rgb{0xffffff});

  // A user theme with the id in a file of another name is kept: the import
  // moves on to the first free id.
  const std::string mine = imported->text;
  // The 13 is the length of the text id = "harbor", quotes included. The result is a valid theme
  // whose id, quay, doesn't match its file name.
  put_file(themes() / "my-own.toml",
           std::string(mine).replace(mine.find("id = \"harbor\""), 13, "id = \"quay\""));
  // There is no quay.toml, so checking file names alone would find the id free and shadow the
  // user's theme. The file was also written behind the store's back, so the import has to look at
  // the folder as it is now.
  auto quay = import_theme(source("quay.conf", other_text), themes());
  ASSERT_TRUE(quay) << quay.error().chain();
  EXPECT_EQ(quay->id, "quay-2");
  EXPECT_EQ(find_theme("quay")->colors.background, Rgb{kSample.background});

  // A built-in id is never taken.
  auto lamplight = import_theme(source("lamplight.conf", other_text), themes());
  // The suffix here is "-imported" and not "-2", because it is added when the id is made from the
  // name, before any look at the folder.
  ASSERT_TRUE(lamplight) << lamplight.error().chain();
  EXPECT_EQ(lamplight->id, "lamplight-imported");
  EXPECT_EQ(find_theme("lamplight")->user, false);

  // Whatever sits at a name, even a link to nowhere, is left alone.
  fs::create_symlink("nowhere", themes() / "pier.toml");
  // An existence check that follows links would report nothing at pier.toml, as its target is
  // missing. The name has to count as taken all the same.
  auto pier = import_theme(source("pier.conf", other_text), themes());
  ASSERT_TRUE(pier) << pier.error().chain();
  EXPECT_EQ(pier->id, "pier-2");
  EXPECT_TRUE(fs::is_symlink(themes() / "pier.toml"));
}

// The size limit is one mebibyte inclusive: a file of exactly that size imports, and one byte more
// is refused with the same message as things that aren't regular files.
TEST_F(ImportFolder, SourcesThatAreNoThemeFiles) {
  std::string exact = testing::kitty_text(kSample);
  exact += '#';
  // Fills a kitty comment line up to the limit. The size already counts the "#", and the 1 taken
  // off leaves room for the final line feed, so the colours above stay readable and the total is
  // exactly 1,048,576 bytes.
  exact.append(1024 * 1024 - exact.size() - 1, 'x');
  exact += '\n';
  ASSERT_EQ(exact.size(), 1024u * 1024u);
  auto imported = import_theme(source("exact.conf", exact), themes());
  EXPECT_TRUE(imported) << imported.error().chain();

  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so an import
  // that simply opened its source would hang the test instead of failing it.
  const fs::path fifo = sources_.path() / "fifo.conf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder = sources_.path() / "folder.conf";
  fs::create_directory(folder);
  // The link covers the case where only the target is of the wrong kind: looking at the link
  // itself would not show a FIFO.
  const fs::path link_to_fifo = sources_.path() / "link.conf";
  fs::create_symlink(fifo, link_to_fifo);
  struct Case {
    fs::path path;
    std::string message;
  } cases[] = {
      {source("big.conf", exact + "x"), "isn't a theme file (a theme is a few kilobytes)"},
      {folder, "isn't a theme file (a theme is a few kilobytes)"},
      {fifo, "isn't a theme file (a theme is a few kilobytes)"},
      {link_to_fifo, "isn't a theme file (a theme is a few kilobytes)"},
      {sources_.path() / "missing.conf", "No such file or directory (os error 2)"},
  };
  // Taken after the successful import above, so the folder already holds one theme and the
  // comparison shows that the failures neither add nor remove a file.
  const std::vector<std::string> before = listing();
  for (const Case& c : cases) {
    auto failed = import_theme(c.path, themes());
    ASSERT_FALSE(failed) << c.path;
    EXPECT_EQ(failed.error().chain(), c.message) << c.path;
  }
  EXPECT_EQ(listing(), before);

  // A failed conversion leaves even a missing themes folder unmade.
  const fs::path elsewhere = home_.path() / "elsewhere";
  // The conversion has to succeed before the folder is made; in the other order a failed import
  // would leave an empty folder behind.
  EXPECT_FALSE(import_theme(source("plain.txt", "nothing\n"), elsewhere));
  EXPECT_FALSE(fs::exists(elsewhere));
}

TEST_F(ImportFolder, LinksAreFollowedAndBadBytesReplaced) {
  const fs::path target = source("target.conf", testing::kitty_text(kSample));
  const fs::path link = sources_.path() / "Dock Side.conf";
  fs::create_symlink(target, link);
  auto imported = import_theme(link, themes());
  ASSERT_TRUE(imported) << imported.error().chain();
  // The name comes from the link, not from target.conf, although the contents are read through it.
  EXPECT_EQ(imported->name, "Dock Side");

  // Two separate places with bytes that are not UTF-8: the file name and a comment in the
  // contents. Neither stops the import. The test needs a file system that accepts such names, as
  // the usual Linux ones do.
  auto bytes =
      import_theme(source("bad\xff.conf", "# \xfe\xff\n" + testing::kitty_text(kSample)), themes());
  ASSERT_TRUE(bytes) << bytes.error().chain();
  EXPECT_EQ(bytes->name, "Bad\uFFFD");
  // Both uses of the file name in the header, as the theme's name and in brackets, have the byte
  // replaced by U+FFFD, which keeps the written text valid UTF-8 as TOML requires.
  EXPECT_TRUE(bytes->text.starts_with("# Bad\uFFFD, imported from a kitty theme (bad\uFFFD.conf)"))
      << bytes->text;
}

}  // namespace
}  // namespace marlinth::config
