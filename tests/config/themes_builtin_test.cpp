/*
 * Holds the built-in theme list to fixed tables: order and descriptive fields first, then the two
 * themes without a palette, then the colours and licences of the other thirteen, and last the
 * parsing of the texts they are written in. The tests share no state, since each asks
 * builtin_themes() or the text functions afresh, so they may run in any order. They do share one
 * layout: two code themes at the front, then the text themes in table order. Adding or moving a
 * theme therefore means changing the row table, the palette table and the text count together.
 */
#include <array>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

#include "config/themes/builtin_theme_texts.hpp"
#include "config/themes/builtin_themes.hpp"
#include "config/themes/theme_file.hpp"

namespace marlinth::config {
namespace {

TEST(BuiltinThemes, ListsTheFifteenThemesInOrder) {
  // The pair is the id of a theme of the opposite appearance, or nullopt where there is none, as
  // for dracula and nord. It need not be mutual: tokyo-night-storm names tokyo-night-day, which
  // names tokyo-night.
  struct Row {
    std::string_view id;
    std::string_view name;
    std::string_view family;
    ThemeAppearance appearance;
    std::optional<std::string_view> pair;
  };
  const Row rows[] = {
      {"lamplight", "Lamplight", "Lamplight", ThemeAppearance::Dark, "daylight"},
      {"daylight", "Daylight", "Lamplight", ThemeAppearance::Light, "lamplight"},
      {"catppuccin-mocha", "Catppuccin Mocha", "Catppuccin", ThemeAppearance::Dark,
       "catppuccin-latte"},
      {"catppuccin-latte", "Catppuccin Latte", "Catppuccin", ThemeAppearance::Light,
       "catppuccin-mocha"},
      {"tokyo-night", "Tokyo Night", "Tokyo Night", ThemeAppearance::Dark, "tokyo-night-day"},
      {"tokyo-night-storm", "Tokyo Night Storm", "Tokyo Night", ThemeAppearance::Dark,
       "tokyo-night-day"},
      {"tokyo-night-day", "Tokyo Night Day", "Tokyo Night", ThemeAppearance::Light, "tokyo-night"},
      {"gruvbox-dark", "Gruvbox Dark", "Gruvbox", ThemeAppearance::Dark, "gruvbox-light"},
      {"gruvbox-light", "Gruvbox Light", "Gruvbox", ThemeAppearance::Light, "gruvbox-dark"},
      {"solarized-dark", "Solarized Dark", "Solarized", ThemeAppearance::Dark, "solarized-light"},
      {"solarized-light", "Solarized Light", "Solarized", ThemeAppearance::Light, "solarized-dark"},
      {"one-half-dark", "One Half Dark", "One Half", ThemeAppearance::Dark, "one-half-light"},
      {"one-half-light", "One Half Light", "One Half", ThemeAppearance::Light, "one-half-dark"},
      {"dracula", "Dracula", "Dracula", ThemeAppearance::Dark, std::nullopt},
      {"nord", "Nord", "Nord", ThemeAppearance::Dark, std::nullopt},
  };
  auto themes = builtin_themes();
  // Has to stop the test on a mismatch, because the loop below indexes rows by the length of
  // themes and a longer list would read past the table.
  ASSERT_EQ(themes.size(), std::size(rows));
  for (size_t i = 0; i < themes.size(); ++i) {
    const Theme& theme = themes[i];
    const Row& row = rows[i];
    SCOPED_TRACE(row.id);
    EXPECT_EQ(theme.id, row.id);
    EXPECT_EQ(theme.name, row.name);
    EXPECT_EQ(theme.family, row.family);
    EXPECT_EQ(theme.appearance, row.appearance);
    EXPECT_EQ(theme.pair, row.pair);
    EXPECT_FALSE(theme.user);
  }
  // Compares addresses, not contents: a list rebuilt on every call would pass the loop above and
  // fail here.
  EXPECT_EQ(builtin_themes().data(), themes.data()) << "the list is made once";
}

TEST(BuiltinThemes, CodeThemesCarryNoPaletteAndNoSource) {
  auto themes = builtin_themes();
  // Only the first two entries lack a palette; first(2) requires that the list holds at least two.
  for (const Theme& theme : themes.first(2)) {
    SCOPED_TRACE(theme.id);
    // "No palette" is stored as a default ThemeColors, not as an absent one. The two checks after
    // it also pin that this default leaves the optional colours unset.
    EXPECT_EQ(theme.colors, ThemeColors{});
    EXPECT_FALSE(theme.colors.dim_foreground);
    EXPECT_FALSE(theme.colors.bright_foreground);
    EXPECT_FALSE(theme.source);
  }
  // No family is passed, although both list entries have the family "Lamplight": make_code_theme
  // has to supply it for the results to compare equal.
  EXPECT_EQ(make_code_theme("lamplight", "Lamplight", ThemeAppearance::Dark, "daylight"),
            themes[0]);
  EXPECT_EQ(make_code_theme("daylight", "Daylight", ThemeAppearance::Light, "lamplight"),
            themes[1]);
}

TEST(BuiltinThemes, PalettesAreThePublishedColours) {
  // Colours are plain 0xRRGGBB numbers. A nullopt means the theme must leave that colour unset, so
  // a value filled in from the foreground would fail: tokyo-night expects neither optional colour,
  // dracula only the bright one.
  struct Palette {
    std::string_view id;
    std::string_view license;
    uint32_t foreground;
    uint32_t background;
    uint32_t cursor;
    std::optional<uint32_t> dim_foreground;
    std::optional<uint32_t> bright_foreground;
    // Slots 0 to 7 are the normal colours and 8 to 15 the bright ones, in the order black, red,
    // green, yellow, blue, magenta, cyan, white.
    std::array<uint32_t, kAnsiColorCount> ansi;
  };
  const Palette palettes[] = {
      {"catppuccin-mocha",
       "MIT",
       0xcdd6f4,
       0x1e1e2e,
       0xf5e0dc,
       0x7f849c,
       0xcdd6f4,
       {0x45475a, 0xf38ba8, 0xa6e3a1, 0xf9e2af, 0x89b4fa, 0xf5c2e7, 0x94e2d5, 0xbac2de, 0x585b70,
        0xf38ba8, 0xa6e3a1, 0xf9e2af, 0x89b4fa, 0xf5c2e7, 0x94e2d5, 0xa6adc8}},
      {"catppuccin-latte",
       "MIT",
       0x4c4f69,
       0xeff1f5,
       0xdc8a78,
       0x8c8fa1,
       0x4c4f69,
       {0xbcc0cc, 0xd20f39, 0x40a02b, 0xdf8e1d, 0x1e66f5, 0xea76cb, 0x179299, 0x5c5f77, 0xacb0be,
        0xd20f39, 0x40a02b, 0xdf8e1d, 0x1e66f5, 0xea76cb, 0x179299, 0x6c6f85}},
      {"tokyo-night",
       "Apache-2.0",
       0xc0caf5,
       0x1a1b26,
       0xc0caf5,
       std::nullopt,
       std::nullopt,
       {0x15161e, 0xf7768e, 0x9ece6a, 0xe0af68, 0x7aa2f7, 0xbb9af7, 0x7dcfff, 0xa9b1d6, 0x414868,
        0xff899d, 0x9fe044, 0xfaba4a, 0x8db0ff, 0xc7a9ff, 0xa4daff, 0xc0caf5}},
      {"tokyo-night-storm",
       "Apache-2.0",
       0xc0caf5,
       0x24283b,
       0xc0caf5,
       std::nullopt,
       std::nullopt,
       {0x1d202f, 0xf7768e, 0x9ece6a, 0xe0af68, 0x7aa2f7, 0xbb9af7, 0x7dcfff, 0xa9b1d6, 0x414868,
        0xff899d, 0x9fe044, 0xfaba4a, 0x8db0ff, 0xc7a9ff, 0xa4daff, 0xc0caf5}},
      {"tokyo-night-day",
       "Apache-2.0",
       0x3760bf,
       0xe1e2e7,
       0x3760bf,
       std::nullopt,
       std::nullopt,
       {0xb4b5b9, 0xf52a65, 0x587539, 0x8c6c3e, 0x2e7de9, 0x9854f1, 0x007197, 0x6172b0, 0xa1a6c5,
        0xff4774, 0x5c8524, 0xa27629, 0x358aff, 0xa463ff, 0x007ea8, 0x3760bf}},
      {"gruvbox-dark",
       "MIT/X11",
       0xebdbb2,
       0x282828,
       0xebdbb2,
       std::nullopt,
       std::nullopt,
       {0x282828, 0xcc241d, 0x98971a, 0xd79921, 0x458588, 0xb16286, 0x689d6a, 0xa89984, 0x928374,
        0xfb4934, 0xb8bb26, 0xfabd2f, 0x83a598, 0xd3869b, 0x8ec07c, 0xebdbb2}},
      {"gruvbox-light",
       "MIT/X11",
       0x3c3836,
       0xfbf1c7,
       0x3c3836,
       std::nullopt,
       std::nullopt,
       {0xfbf1c7, 0xcc241d, 0x98971a, 0xd79921, 0x458588, 0xb16286, 0x689d6a, 0x7c6f64, 0x928374,
        0x9d0006, 0x79740e, 0xb57614, 0x076678, 0x8f3f71, 0x427b58, 0x3c3836}},
      {"solarized-dark",
       "MIT",
       0x839496,
       0x002b36,
       0x93a1a1,
       std::nullopt,
       std::nullopt,
       {0x073642, 0xdc322f, 0x859900, 0xb58900, 0x268bd2, 0xd33682, 0x2aa198, 0xeee8d5, 0x002b36,
        0xcb4b16, 0x586e75, 0x657b83, 0x839496, 0x6c71c4, 0x93a1a1, 0xfdf6e3}},
      {"solarized-light",
       "MIT",
       0x657b83,
       0xfdf6e3,
       0x586e75,
       std::nullopt,
       std::nullopt,
       {0x073642, 0xdc322f, 0x859900, 0xb58900, 0x268bd2, 0xd33682, 0x2aa198, 0xeee8d5, 0x002b36,
        0xcb4b16, 0x586e75, 0x657b83, 0x839496, 0x6c71c4, 0x93a1a1, 0xfdf6e3}},
      {"one-half-dark",
       "MIT",
       0xdcdfe4,
       0x282c34,
       0xdcdfe4,
       std::nullopt,
       std::nullopt,
       {0x282c34, 0xe06c75, 0x98c379, 0xe5c07b, 0x61afef, 0xc678dd, 0x56b6c2, 0xdcdfe4, 0x282c34,
        0xe06c75, 0x98c379, 0xe5c07b, 0x61afef, 0xc678dd, 0x56b6c2, 0xdcdfe4}},
      {"one-half-light",
       "MIT",
       0x383a42,
       0xfafafa,
       0x383a42,
       std::nullopt,
       std::nullopt,
       {0x383a42, 0xe45649, 0x50a14f, 0xc18401, 0x0184bc, 0xa626a4, 0x0997b3, 0xfafafa, 0x383a42,
        0xe45649, 0x50a14f, 0xc18401, 0x0184bc, 0xa626a4, 0x0997b3, 0xfafafa}},
      {"dracula",
       "MIT",
       0xf8f8f2,
       0x282a36,
       0xf8f8f2,
       std::nullopt,
       0xffffff,
       {0x21222c, 0xff5555, 0x50fa7b, 0xf1fa8c, 0xbd93f9, 0xff79c6, 0x8be9fd, 0xf8f8f2, 0x6272a4,
        0xff6e6e, 0x69ff94, 0xffffa5, 0xd6acff, 0xff92df, 0xa4ffff, 0xffffff}},
      {"nord",
       "MIT",
       0xd8dee9,
       0x2e3440,
       0xd8dee9,
       0xa5abb6,
       std::nullopt,
       {0x3b4252, 0xbf616a, 0xa3be8c, 0xebcb8b, 0x81a1c1, 0xb48ead, 0x88c0d0, 0xe5e9f0, 0x4c566a,
        0xbf616a, 0xa3be8c, 0xebcb8b, 0x81a1c1, 0xb48ead, 0x8fbcbb, 0xeceff4}},
  };
  auto themes = builtin_themes();
  // With thirteen palettes this expects 15 themes, which keeps the index 2 + i below within the
  // list.
  ASSERT_EQ(themes.size(), 2 + std::size(palettes));
  for (size_t i = 0; i < std::size(palettes); ++i) {
    const Palette& p = palettes[i];
    const Theme& theme = themes[2 + i];
    SCOPED_TRACE(p.id);
    // Ends the test at the first id out of place; otherwise a shifted list would report a colour
    // mismatch for nearly every field.
    ASSERT_EQ(theme.id, p.id);
    EXPECT_EQ(theme.colors.foreground.value, p.foreground);
    EXPECT_EQ(theme.colors.background.value, p.background);
    EXPECT_EQ(theme.colors.cursor.value, p.cursor);
    // Turns an optional Rgb into an optional number so that it compares directly with the table,
    // and absent equals only absent. The test for empty comes first because reading an unset
    // optional is undefined.
    auto value = [](std::optional<Rgb> c) -> std::optional<uint32_t> {
      if (!c) return std::nullopt;
      return c->value;
    };
    EXPECT_EQ(value(theme.colors.dim_foreground), p.dim_foreground);
    EXPECT_EQ(value(theme.colors.bright_foreground), p.bright_foreground);
    for (size_t k = 0; k < kAnsiColorCount; ++k) {
      EXPECT_EQ(theme.colors.ansi[k].value, p.ansi[k]) << "ansi " << k;
    }
    // Must be an ASSERT, since the next lines dereference source.
    ASSERT_TRUE(theme.source);
    EXPECT_TRUE(theme.source->project.starts_with("https://"));
    EXPECT_EQ(theme.source->license, p.license);
    EXPECT_FALSE(theme.source->notice.empty());
  }
}

TEST(BuiltinThemes, EveryTextReadsAsABuiltInTheme) {
  auto texts = detail::builtin_theme_texts();
  // The fifteen themes less the two made in code.
  ASSERT_EQ(texts.size(), 13u);
  for (std::string_view text : texts) {
    auto theme = parse_theme(text, ThemeOrigin::Builtin);
    // The streamed part is evaluated only when the expectation fails, so error() is not called on
    // a theme that parsed.
    EXPECT_TRUE(theme) << theme.error().chain() << "\n" << text;
  }
}

TEST(BuiltinThemes, ATextThatDoesNotReadIsLeftOut) {
  // An id alone is too little for a theme. The result is simply empty here, with no error to read,
  // unlike parse_theme above.
  EXPECT_FALSE(parse_builtin_text("id = \"broken\"\n"));
  // The first text gives the theme at index 2 of the list, right after the two code themes.
  auto theme = parse_builtin_text(detail::builtin_theme_texts().front());
  ASSERT_TRUE(theme);
  EXPECT_EQ(theme->id, "catppuccin-mocha");
}

}  // namespace
}  // namespace marlinth::config
