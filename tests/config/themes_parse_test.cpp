/*
 * Runs parse_color and parse_theme on text held in memory and compares either the resulting value
 * or the exact error text. The theme tests start from valid_text, a theme that parses, and edited
 * swaps or drops whole lines of it, so a case states just what differs from the good text.
 * ThemeOrigin is the other input: a user theme may leave out things that a built-in one must have.
 * The failure table also fixes which error wins when a text has several, so reordering checks in
 * the parser can break it.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "config/themes/theme.hpp"
#include "config/themes/theme_file.hpp"

namespace marlinth::config {
namespace {

// The sixteen colors stand in one array on a single line, because edited replaces one line at a
// time. The last color is in capitals while expected_user_theme has 0xffffff, so the base text
// also covers hex digits of either case.
constexpr std::string_view kAnsi16 =
    R"(ansi = ["#000000", "#800000", "#008000", "#808000", "#000080", "#800080", "#008080", )"
    R"("#c0c0c0", "#808080", "#ff0000", "#00ff00", "#ffff00", "#0000ff", "#ff00ff", "#00ffff", )"
    R"("#FFFFFF"])";

// A theme text that reads; each case below changes a few of its lines.
std::string valid_text() {
  // The order of lines matters. Keys above [source] belong to the root table, which is why cases
  // that need another root key put it in place of the pair line. The ansi line is appended last so
  // that it falls under [colors]. Nothing in expected_user_theme stands for shade or cursor_text,
  // so the equality test also shows that such keys do no harm.
  return std::string(R"(# a theme of one's own
id = "harbour"
name = "Harbour"
family = "Harbour"
appearance = "dark"
pair = "harbour-day"
shade = "unknown keys are ignored"

[source]
project = "https://example.org/harbour"
license = "MIT"
notice = "Copyright (c) Harbour"

[colors]
foreground = "#1E1e2E"
background = "#000000"
cursor = "#ffffff"
dim_foreground = "#808080"
bright_foreground = "#ABCDEF"
cursor_text = "#000000"
)") + std::string(kAnsi16) +
         "\n";
}

// Replaces the line that starts with `start` by `line` (nothing removes it).
using Edit = std::pair<std::string_view, std::string_view>;
// Edits are applied in order and each one changes the first line that matches, so a later edit
// sees the result of earlier ones. The match is on the start of the line: "foreground =" doesn't
// hit "dim_foreground =", and "cursor =" doesn't hit "cursor_text =". Edit holds views, so the
// strings behind them must outlive the call.
std::string edited(const std::vector<Edit>& edits) {
  std::vector<std::string> lines;
  std::string text = valid_text();
  for (size_t at = 0; at < text.size();) {
    // This relies on the text ending in a newline. Without one, find would return npos for the
    // last line, end + 1 would wrap to 0 and the loop would start over without end.
    size_t end = text.find('\n', at);
    lines.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  for (auto [start, line] : edits) {
    auto found =
        std::ranges::find_if(lines, [&](const std::string& l) { return l.starts_with(start); });
    // A misspelt start would otherwise leave the text valid and make the case test something else,
    // so it counts as a failure of its own. The remaining edits are still applied.
    if (found == lines.end()) {
      ADD_FAILURE() << "no line starts with " << start;
      continue;
    }
    *found = line;
  }
  std::string out;
  for (const std::string& line : lines) {
    // Dropping empty lines is what turns an edit with "" into a removal. The blank lines between
    // tables go too, which TOML doesn't mind.
    if (!line.empty()) out.append(line).append("\n");
  }
  return out;
}

// Holds what valid_text yields for ThemeOrigin::User. The source is empty although the text has a
// complete [source] table, because a user theme doesn't keep it.
Theme expected_user_theme() {
  return Theme{
      .id = "harbour",
      .name = "Harbour",
      .family = "Harbour",
      .appearance = ThemeAppearance::Dark,
      .pair = "harbour-day",
      .source = std::nullopt,
      .colors =
          ThemeColors{
              .foreground = Rgb{0x1e1e2e},
              .background = Rgb{0x000000},
              .cursor = Rgb{0xffffff},
              .dim_foreground = Rgb{0x808080},
              .bright_foreground = Rgb{0xabcdef},
              .ansi = {Rgb{0x000000}, Rgb{0x800000}, Rgb{0x008000}, Rgb{0x808000}, Rgb{0x000080},
                       Rgb{0x800080}, Rgb{0x008080}, Rgb{0xc0c0c0}, Rgb{0x808080}, Rgb{0xff0000},
                       Rgb{0x00ff00}, Rgb{0xffff00}, Rgb{0x0000ff}, Rgb{0xff00ff}, Rgb{0x00ffff},
                       Rgb{0xffffff}},
          },
      .user = true,
  };
}

TEST(ParseColor, AcceptsOnlyHashAndSixHexDigits) {
  struct Case {
    std::string_view text;
    std::optional<uint32_t> value;
  };
  // An empty {} means that the text must be refused. "#+bcdef" has the right length but holds a
  // sign, and "#abcdef0" is one digit too long, so neither a length check nor a digit check alone
  // would pass the table.
  const Case cases[] = {
      {"#1E1e2E", 0x1e1e2e}, {"#ABCDEF", 0xabcdef}, {"#abcdef", 0xabcdef}, {"#000000", 0},
      {"#ffffff", 0xffffff}, {"#abc", {}},          {"#abcdeg", {}},       {" #abcdef", {}},
      {"#abcdef ", {}},      {"abcdef", {}},        {"red", {}},           {"", {}},
      {"#+bcdef", {}},       {"#abcdef0", {}},
  };
  for (const Case& c : cases) {
    auto color = parse_color(c.text);
    // Tests whether a value is expected, not whether it is nonzero: "#000000" expects 0 and still
    // takes this branch.
    if (c.value) {
      ASSERT_TRUE(color) << c.text;
      EXPECT_EQ(color->value, *c.value) << c.text;
    } else {
      ASSERT_FALSE(color) << c.text;
      EXPECT_EQ(color.error().chain(), fmt::format("\"{}\" isn't a #rrggbb color", c.text));
    }
  }
  // The three bytes differ, so swapped channels would show.
  EXPECT_EQ(Rgb{0x1e2e3e}.red(), 0x1e);
  EXPECT_EQ(Rgb{0x1e2e3e}.green(), 0x2e);
  EXPECT_EQ(Rgb{0x1e2e3e}.blue(), 0x3e);
}

TEST(ParseTheme, ReadsEveryFieldOfAUserTheme) {
  auto theme = parse_theme(valid_text(), ThemeOrigin::User);
  ASSERT_TRUE(theme) << theme.error().chain();
  EXPECT_EQ(*theme, expected_user_theme());
}

TEST(ParseTheme, ReadsTheSourceOfABuiltInTheme) {
  auto theme = parse_theme(valid_text(), ThemeOrigin::Builtin);
  ASSERT_TRUE(theme) << theme.error().chain();
  EXPECT_FALSE(theme->user);
  ASSERT_TRUE(theme->source);
  EXPECT_EQ(*theme->source,
            (ThemeSource{"https://example.org/harbour", "MIT", "Copyright (c) Harbour"}));
}

TEST(ParseTheme, ReportsTheFirstFailureInCheckOrder) {
  struct Case {
    std::string_view what;
    std::vector<Edit> edits;
    ThemeOrigin origin;
    std::string_view message;
  };
  const std::string_view kFifteen =
      R"(ansi = ["#000000", "#800000", "#008000", "#808000", "#000080", "#800080", "#008080", )"
      R"("#c0c0c0", "#808080", "#ff0000", "#00ff00", "#ffff00", "#0000ff", "#ff00ff", "#00ffff"])";
  const std::string_view kThirdIsNumber =
      R"(ansi = ["#000000", "#800000", 7, "#808000", "#000080", "#800080", "#008080", )"
      R"("#c0c0c0", "#808080", "#ff0000", "#00ff00", "#ffff00", "#0000ff", "#ff00ff", "#00ffff", )"
      R"("#ffffff"])";
  const std::string_view kFifteenOneBad =
      R"(ansi = ["#000000", "#800000", "#008000", "#808000", "#000080", "#800080", "#008080", )"
      R"("#c0c0c0", "#808080", "#ff0000", "#00ff00", "#ffff00", "#0000ff", "#ff00ff", "#0ff"])";
  // The first 8 characters of kAnsi16 are "ansi = [", so the rest starts at its first color.
  // Putting one more color in front gives 1 + 16 = 17. The string must stay alive while cases
  // holds a view of it.
  const std::string kSeventeen = fmt::format(R"(ansi = ["#000000", {})", kAnsi16.substr(8));
  constexpr ThemeOrigin User = ThemeOrigin::User;
  // Several rows have two faults to pin the order: a missing id is reported before missing colors,
  // a bad appearance before a missing cursor, and a bad ansi element before a wrong count, as in
  // the 15 colors that end in "#0ff". A value of the wrong type is mostly reported as missing,
  // even for dim_foreground, which may be left out altogether. Messages about colors.ansi and
  // appearance values carry the theme's id in front, while those for a missing string don't.
  const Case cases[] = {
      {"id missing", {{"id =", ""}}, User, "id is missing"},
      {"id not a string", {{"id =", "id = 7"}}, User, "id is missing"},
      {"id and colors missing", {{"id =", ""}, {"[colors]", "[palette]"}}, User, "id is missing"},
      {"colors missing", {{"[colors]", "[palette]"}}, User, "harbour: [colors] is missing"},
      {"colors not a table",
       {{"[colors]", "[palette]"}, {"pair =", "colors = 5"}},
       User,
       "harbour: colors.ansi is missing"},
      {"ansi missing", {{"ansi =", ""}}, User, "harbour: colors.ansi is missing"},
      {"ansi not an array",
       {{"ansi =", R"(ansi = "#000000")"}},
       User,
       "harbour: colors.ansi is missing"},
      {"ansi element a number", {{"ansi =", kThirdIsNumber}}, User, "an ANSI color isn't a string"},
      {"ansi element bad before the count",
       {{"ansi =", kFifteenOneBad}},
       User,
       R"("#0ff" isn't a #rrggbb color)"},
      {"ansi of 15", {{"ansi =", kFifteen}}, User, "harbour: colors.ansi needs 16 colors"},
      {"ansi of 17", {{"ansi =", kSeventeen}}, User, "harbour: colors.ansi needs 16 colors"},
      {"name missing", {{"name =", ""}}, User, "name is missing"},
      {"family missing in a built-in theme",
       {{"family =", ""}},
       ThemeOrigin::Builtin,
       "family is missing"},
      {"appearance missing", {{"appearance =", ""}}, User, "appearance is missing"},
      {"appearance capitalised",
       {{"appearance =", R"(appearance = "Dark")"}},
       User,
       R"(harbour: appearance "Dark" isn't dark or light)"},
      {"appearance with a quote",
       {{"appearance =", R"(appearance = 'di"m')"}},
       User,
       R"(harbour: appearance "di\"m" isn't dark or light)"},
      {"appearance before colours",
       {{"appearance =", R"(appearance = "dusk")"}, {"cursor =", ""}},
       User,
       R"(harbour: appearance "dusk" isn't dark or light)"},
      {"source missing in a built-in theme",
       {{"[source]", "[origin]"}},
       ThemeOrigin::Builtin,
       "project is missing"},
      {"notice missing in a built-in theme",
       {{"notice =", ""}},
       ThemeOrigin::Builtin,
       "notice is missing"},
      {"foreground missing", {{"foreground =", ""}}, User, "foreground is missing"},
      {"foreground a number", {{"foreground =", "foreground = 5"}}, User, "foreground is missing"},
      {"background a name",
       {{"background =", R"(background = "black")"}},
       User,
       R"("black" isn't a #rrggbb color)"},
      {"cursor missing", {{"cursor =", ""}}, User, "cursor is missing"},
      {"dim foreground a number",
       {{"dim_foreground =", "dim_foreground = 0x808080"}},
       User,
       "dim_foreground is missing"},
      {"bright foreground short",
       {{"bright_foreground =", R"(bright_foreground = "#fff")"}},
       User,
       R"("#fff" isn't a #rrggbb color)"},
  };
  for (const Case& c : cases) {
    auto theme = parse_theme(edited(c.edits), c.origin);
    ASSERT_FALSE(theme) << c.what;
    EXPECT_EQ(theme.error().chain(), c.message) << c.what;
  }
}

TEST(ParseTheme, OptionalPartsAndUserRelaxations) {
  struct Case {
    std::string_view what;
    std::vector<Edit> edits;
    void (*check)(const Theme&);
  };
  // Each check is a lambda without captures, so that it converts to the plain function pointer in
  // Case. In the malformed source row, removing the [source] header leaves its three keys in the
  // root table, where they are ignored. The inline table row has to drop the [colors] header and
  // its keys as well, since TOML forbids defining the same table twice; it takes the place of
  // pair, hence no pair in the result.
  const Case cases[] = {
      {"no family in a user theme",
       {{"family =", ""}},
       [](const Theme& t) { EXPECT_EQ(t.family, "Your themes"); }},
      {"malformed source in a user theme",
       {{"[source]", ""}, {"pair =", "source = 5"}},
       [](const Theme& t) { EXPECT_FALSE(t.source); }},
      {"source in a user theme", {}, [](const Theme& t) { EXPECT_FALSE(t.source); }},
      {"pair not a string", {{"pair =", "pair = 3"}}, [](const Theme& t) { EXPECT_FALSE(t.pair); }},
      {"no optional colours",
       {{"dim_foreground =", ""}, {"bright_foreground =", ""}},
       [](const Theme& t) {
         EXPECT_FALSE(t.colors.dim_foreground);
         EXPECT_FALSE(t.colors.bright_foreground);
       }},
      {"light",
       {{"appearance =", R"(appearance = "light")"}},
       [](const Theme& t) { EXPECT_EQ(t.appearance, ThemeAppearance::Light); }},
      {"colours as an inline table",
       {{"[colors]", ""},
        {"foreground =", ""},
        {"background =", ""},
        {"cursor =", ""},
        {"dim_foreground =", ""},
        {"bright_foreground =", ""},
        {"cursor_text =", ""},
        {"ansi =", ""},
        {"pair =", std::string_view(R"(colors = { foreground = "#1e1e2e", background = "#000000", )"
                                    R"(cursor = "#ffffff", ansi = [)"
                                    R"("#000000", "#800000", "#008000", "#808000", "#000080", )"
                                    R"("#800080", "#008080", "#c0c0c0", "#808080", "#ff0000", )"
                                    R"("#00ff00", "#ffff00", "#0000ff", "#ff00ff", "#00ffff", )"
                                    R"("#ffffff"] })")}},
       [](const Theme& t) {
         EXPECT_EQ(t.colors.foreground, Rgb{0x1e1e2e});
         EXPECT_EQ(t.colors.ansi[15], Rgb{0xffffff});
         EXPECT_FALSE(t.pair);
       }},
  };
  for (const Case& c : cases) {
    // The lambdas don't know which row they serve, so the trace adds its name to their failures.
    SCOPED_TRACE(c.what);
    auto theme = parse_theme(edited(c.edits), ThemeOrigin::User);
    ASSERT_TRUE(theme) << theme.error().chain();
    c.check(*theme);
  }
}

TEST(ParseTheme, ASyntaxErrorGivesTheReadersReportWithItsPosition) {
  // The string on the second line is never closed. Just the start of the report is compared, which
  // leaves the column and the wording after it free.
  auto theme = parse_theme("id = \"harbour\"\nname = \"Harbour\n", ThemeOrigin::User);
  ASSERT_FALSE(theme);
  EXPECT_TRUE(theme.error().chain().starts_with("TOML parse error at line 2, column"))
      << theme.error().chain();
}

}  // namespace
}  // namespace marlinth::config
