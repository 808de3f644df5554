// The readers of other terminals' colour schemes and the colour syntax they
// share, one table of cases per rule.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/themes/foreign_colors.hpp"
#include "foreign_samples.hpp"

namespace marlinth::config {
namespace {

using testing::hex;
using testing::kSample;

// Makes an unset slot a word of its own, so the tables can expect "absent" and a failure prints
// readable text. Black stays distinct from it.
std::string shown(const std::optional<Rgb>& color) {
  return color ? hex(color->value) : "absent";
}

// The expected result for the shared sample palette. Pass false for Windows Terminal, whose
// schemes have no cursor text colour; that slot then stays unset and must compare as unset.
ImportedColors sample_colors(bool cursor_text) {
  ImportedColors colors;
  for (size_t i = 0; i < 16; ++i) colors.ansi[i] = Rgb{kSample.ansi[i]};
  colors.foreground = Rgb{kSample.foreground};
  colors.background = Rgb{kSample.background};
  colors.cursor = Rgb{kSample.cursor};
  if (cursor_text) colors.cursor_text = Rgb{kSample.cursor_text};
  colors.selection_background = Rgb{kSample.selection};
  return colors;
}

// Outer white space goes first, Unicode spaces included, then quotes, even nested ones. One prefix
// may follow, "#" or "0x" in either case, and then exactly three or six hex digits. Three digits
// are doubled one by one: #ABC gives aa, bb, cc. Prefixes don't combine, so "##abc" and "#0xabc"
// fail, and four or eight digits are refused instead of being read as a colour with alpha.
TEST(ForeignColor, SyntaxTable) {
  struct Case {
    std::string text;
    std::optional<uint32_t> color;
  } cases[] = {
      {"#ABC", 0xaabbcc},
      {"abc", 0xaabbcc},
      {"'#abc'", 0xaabbcc},
      {"0xabc", 0xaabbcc},
      {"0XAbC", 0xaabbcc},
      {"  \"#aabbcc\"  ", 0xaabbcc},
      {"\"'#aabbcc'\"", 0xaabbcc},
      {"\u3000#102030\u00a0", 0x102030},
      {"#000000", 0x000000},
      {"#abcd", std::nullopt},
      {"#aabbccdd", std::nullopt},
      {"#aabbc", std::nullopt},
      {"red", std::nullopt},
      {"", std::nullopt},
      {"''", std::nullopt},
      {"#", std::nullopt},
      {"0x", std::nullopt},
      {"##abc", std::nullopt},
      {"#0xabc", std::nullopt},
      {"# abc", std::nullopt},
      {"#ggg", std::nullopt},
      {"#\uff41bc", std::nullopt},  // a full-width letter is no hex digit
  };
  for (const Case& c : cases) {
    const std::optional<Rgb> color = parse_foreign_color(c.text);
    // Both sides go through text, so a refused colour and a wrong one show up differently in the
    // failure.
    EXPECT_EQ(shown(color), c.color ? hex(*c.color) : "absent") << c.text;
  }
}

// Three of the readers return the colours directly and so can't report an error; the Windows
// Terminal and Alacritty readers return a result that has to be checked before it is used.
TEST(ForeignReaders, TheSamplePaletteReadsInEveryFormat) {
  EXPECT_EQ(read_iterm2_colors(testing::iterm2_text(kSample)), sample_colors(true));
  auto scheme = read_windows_terminal_scheme(testing::windows_terminal_text(kSample, "Sample"));
  ASSERT_TRUE(scheme) << scheme.error().chain();
  EXPECT_EQ(scheme->colors, sample_colors(false));
  EXPECT_EQ(scheme->name, "Sample");
  auto alacritty = read_alacritty_colors(testing::alacritty_text(kSample));
  ASSERT_TRUE(alacritty) << alacritty.error().chain();
  EXPECT_EQ(*alacritty, sample_colors(true));
  EXPECT_EQ(read_ghostty_colors(testing::ghostty_text(kSample)), sample_colors(true));
  EXPECT_EQ(read_kitty_colors(testing::kitty_text(kSample)), sample_colors(true));
}

// Builds a bare key and dict pair without the XML header or outer plist element, so the table also
// relies on the reader accepting fragments. Nothing is escaped.
std::string iterm2_dict(std::string_view key, std::string_view components) {
  return fmt::format("<key>{}</key><dict>{}</dict>", key, components);
}

// Takes the numbers as text so that cases can pass values no double could be printed as, such as
// "1e" or "+-.".
std::string components(std::string_view red, std::string_view green, std::string_view blue) {
  return fmt::format(
      "<key>Red Component</key><real>{}</real><key>Green Component</key><real>{}</real>"
      "<key>Blue Component</key><real>{}</real>",
      red, green, blue);
}

// A component from 0 to 1 is scaled to 255 and rounded: 0.5 gives 127.5, then 128, which is 0x80.
// Values outside the range are clamped, so 1.2 and 1e999 give ff and -0.3 gives 00. Text that is
// no number counts as 0 and still counts as present, whereas an <integer> element leaves the
// component missing. A slot is written only when red, green and blue are all there, so an
// incomplete later entry keeps the earlier colour.
TEST(ForeignReaders, Iterm2Table) {
  struct Case {
    std::string name;
    std::string text;
    std::string background;  // what the background slot ends up as
    // Only the last case sets this. Its three red entries have a suffix, a slot out of range and a
    // lower-case key, and must not match; the green "Ansi +3 Color" must, because the number may
    // have a sign.
    std::string ansi3 = "absent";
  } cases[] = {
      {"rounding halves up", iterm2_dict("Background Color", components("0.5", "0", "1")),
       "#8000ff"},
      {"clamped", iterm2_dict("Background Color", components("1.2", "-0.3", "1e999")), "#ff00ff"},
      {"underflow and nonsense", iterm2_dict("Background Color", components("1e-999", "1e", "+-.")),
       "#000000"},
      {"a plus sign", iterm2_dict("Background Color", components("+1", "+0.5", "0")), "#ff8000"},
      {"spaces and lines around the parts",
       "<key>\n Background Color \u2003</key>\n<dict>\n<key> Red Component\n</key>\n<real> 1 "
       "</real><key>Green Component</key><real>0</real><key>Blue Component</key>"
       "<real>0</real></dict>",
       "#ff0000"},
      {"only red and green leaves the slot as it was",
       iterm2_dict("Background Color", components("1", "1", "1")) +
           iterm2_dict("Background Color",
                       "<key>Red Component</key><real>0</real><key>Green Component</key>"
                       "<real>0</real>"),
       "#ffffff"},
      {"a later complete entry wins",
       iterm2_dict("Background Color", components("1", "1", "1")) +
           iterm2_dict("Background Color", components("0", "0", "0")),
       "#000000"},
      {"a later component replaces an earlier one",
       iterm2_dict("Background Color",
                   components("1", "1", "1") + "<key>Red Component</key><real>0</real>"),
       "#00ffff"},
      {"integers play no part",
       iterm2_dict("Background Color",
                   "<key>Red Component</key><integer>1</integer><key>Green Component</key>"
                   "<real>0</real><key>Blue Component</key><real>0</real>"),
       "absent"},
      {"Ansi 3 and its variants",
       iterm2_dict("Ansi 3 Color (Dark)", components("1", "0", "0")) +
           iterm2_dict("Ansi 16 Color", components("1", "0", "0")) +
           iterm2_dict("ansi 3 color", components("1", "0", "0")) +
           iterm2_dict("Ansi +3 Color", components("0", "1", "0")),
       "absent", "#00ff00"},
      {"no closing dict", "<key>Background Color</key><dict>" + components("1", "1", "1"),
       "absent"},
  };
  for (const Case& c : cases) {
    const ImportedColors colors = read_iterm2_colors(c.text);
    EXPECT_EQ(shown(colors.background), c.background) << c.name;
    EXPECT_EQ(shown(colors.ansi[3]), c.ansi3) << c.name;
  }
}

// The reader takes the first scheme and ends it at the first closing brace, even one inside a
// string: "Br}ace" is cut there, which loses both the name and the background after it. Repeated
// keys follow two rules: the first name counts, but the last value that is a colour counts. Names
// keep their escapes as written, so A\tB comes back with the backslash. In the bright keys the
// word "bright" must be lower case while the rest may be in any case.
TEST(ForeignReaders, WindowsTerminalTable) {
  struct Case {
    std::string name;
    std::string text;
    std::string background;
    // Left nullopt both when the scheme has no name and when the name is only spaces; neither is
    // an error.
    std::optional<std::string> scheme_name;
    // Slot 13 is bright magenta. brightPURPLE and brightMagenta both write it, so the later 020202
    // is expected.
    std::string ansi13 = "absent";
  } cases[] = {
      {"the first of two schemes",
       R"({"schemes": [{"name": "One", "background": "#111111"},
                       {"name": "Two", "background": "#222222"}]})",
       "#111111", "One"},
      {"a single scheme object", R"({"name":"Solo","background":"#333"})", "#333333", "Solo"},
      {"a brace in a string shifts the end",
       R"({"schemes": [{"name": "Br}ace", "background": "#111111"}]})", "absent", std::nullopt},
      {"a name of spaces is no name", R"({"name": "   ", "background": "#111111"})", "#111111",
       std::nullopt},
      {"the first name counts, escapes stay", R"({"name": "A\tB", "name": "Later"})", "absent",
       "A\\tB"},
      {"a name is no colour", R"({"name": "#abcdef"})", "absent", "#abcdef"},
      {"numbers and lists are not seen", R"({"background": 7, "background": ["#111111"]})",
       "absent", std::nullopt},
      {"a value that is no colour is ignored", R"({"background": "#111111", "background": "dark"})",
       "#111111", std::nullopt},
      {"bright keys in any case after bright",
       R"({"brightPURPLE": "#010101", "brightMagenta": "#020202"})", "absent", std::nullopt,
       "#020202"},
      {"Bright with a capital is no key", R"({"BrightMagenta": "#010101"})", "absent",
       std::nullopt},
      {"Unicode space around the colon", "{\"background\"\u00a0:\u2003\"#123456\"}", "#123456",
       std::nullopt},
  };
  for (const Case& c : cases) {
    auto scheme = read_windows_terminal_scheme(c.text);
    ASSERT_TRUE(scheme) << c.name << ": " << scheme.error().chain();
    EXPECT_EQ(shown(scheme->colors.background), c.background) << c.name;
    EXPECT_EQ(scheme->name, c.scheme_name) << c.name;
    EXPECT_EQ(shown(scheme->colors.ansi[13]), c.ansi13) << c.name;
  }
  // An empty open list, an object that is never closed and a text with no object at all end in the
  // same message.
  for (std::string_view broken :
       {R"({"schemes": [)", R"({"schemes": [{"name": "x")", R"("schemes")"}) {
    auto scheme = read_windows_terminal_scheme(broken);
    ASSERT_FALSE(scheme) << broken;
    EXPECT_EQ(scheme.error().chain(), "has no color scheme in its schemes");
  }
}

// The text is read as TOML, so inline tables, dotted keys and headed tables reach the same slots.
// A value of the wrong kind is skipped without an error: 0x111111 without quotes is a TOML
// integer, and a string in place of the primary table leaves its colours absent. Only text that is
// not valid TOML fails.
TEST(ForeignReaders, AlacrittyTable) {
  struct Case {
    std::string name;
    std::string text;
    std::string background;
    std::string ansi1 = "absent";
  } cases[] = {
      {"inline tables", "colors = { primary = { background = '#111' } }\n", "#111111"},
      {"normal as an inline table inside [colors]",
       "[colors]\nnormal = { black = '#000000', red = '#ff0000' }\n", "absent", "#ff0000"},
      {"dotted keys", "colors.primary.background = \"0x222222\"\n", "#222222"},
      {"an integer is no colour", "[colors.primary]\nbackground = 0x111111\n", "absent"},
      {"colors only in a comment", "# [colors]\nforeground = '#fff'\n", "absent"},
      {"primary that is no table", "[colors]\nprimary = '#111111'\n", "absent"},
  };
  for (const Case& c : cases) {
    auto colors = read_alacritty_colors(c.text);
    ASSERT_TRUE(colors) << c.name << ": " << colors.error().chain();
    EXPECT_EQ(shown(colors->background), c.background) << c.name;
    EXPECT_EQ(shown(colors->ansi[1]), c.ansi1) << c.name;
  }
  // The heading lacks its closing bracket. Only the position is checked, so the rest of the
  // message may change freely.
  auto broken = read_alacritty_colors("[colors\nx = 1\n");
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().chain().find("line 1"), std::string::npos) << broken.error().chain();
}

// Each palette line is split twice, at the first "=" for the key and at the next for the slot, so
// "palette = #ffffff" has no slot and does nothing. The slot is read as a number: "+01" is 1, and
// 16 is out of range. A later line for a slot always counts, even when its value is no colour, and
// then it empties the slot. The iTerm2 and Windows Terminal readers keep the earlier colour in
// such a case.
TEST(ForeignReaders, GhosttyTable) {
  struct Case {
    std::string name;
    std::string text;
    std::string ansi1;
    std::string background = "absent";
  } cases[] = {
      {"palette forms", "palette = 1=#ff0000\n", "#ff0000"},
      {"spaces around the inner =", "palette = 1 = #ff0000\r\n", "#ff0000"},
      {"a leading plus and zeros", "palette=+01=#00ff00", "#00ff00"},
      {"slot 16 is ignored", "palette = 16=#ffffff\n", "absent"},
      {"a slot that is no number", "palette = x=#ffffff\n", "absent"},
      {"no second =", "palette = #ffffff\n", "absent"},
      {"a later line replaces", "palette = 1=#ff0000\npalette = 1=#0000ff\n", "#0000ff"},
      {"a later line with no colour empties the slot",
       "palette = 1=#ff0000\npalette = 1=red\nbackground = #111\nbackground = none\n", "absent"},
      {"a comment matches nothing", "# background = #111111\n", "absent"},
      {"keys compare exactly", "Background = #111111\n", "absent"},
      {"the last line needs no line feed", "background = #111111", "absent", "#111111"},
  };
  for (const Case& c : cases) {
    // There is no failure to check: lines that don't fit are skipped and leave their slots alone.
    const ImportedColors colors = read_ghostty_colors(c.text);
    EXPECT_EQ(shown(colors.ansi[1]), c.ansi1) << c.name;
    EXPECT_EQ(shown(colors.background), c.background) << c.name;
  }
}

// Words are split at white space, Unicode spaces included, and the second word is the value, so a
// trailing "# grey" does no harm. The slot is read as a number, which makes color07 and color7 the
// same. As in the Ghostty reader, a later value that is no colour empties the slot.
TEST(ForeignReaders, KittyTable) {
  struct Case {
    std::string name;
    std::string text;
    std::string ansi7;
    std::string background = "absent";
  } cases[] = {
      {"color07", "color07 #777777\n", "#777777"},
      {"color7 with more words", "  color7\t#777777  # grey\n", "#777777"},
      {"color16 is ignored", "color16 #777777\ncolor7 #070707", "#070707"},
      {"a later line with no colour empties the slot", "color7 #777777\ncolor7 none\n", "absent"},
      {"one word is skipped", "color7\n", "absent"},
      {"Unicode space between words", "background\u3000#111111\r\n", "absent", "#111111"},
      {"a comment is ignored", "# background #111111\n", "absent"},
  };
  for (const Case& c : cases) {
    // The color16 case also shows that an ignored line doesn't end the reading: color7 on the next
    // line is still taken.
    const ImportedColors colors = read_kitty_colors(c.text);
    EXPECT_EQ(shown(colors.ansi[7]), c.ansi7) << c.name;
    EXPECT_EQ(shown(colors.background), c.background) << c.name;
  }
}

}  // namespace
}  // namespace marlinth::config
