#pragma once
// One colour theme: the terminal's foreground, background, cursor and sixteen
// ANSI colours, under the id by which settings name it.
//
// Themes are built in (builtin_themes.hpp) or read from the user's theme
// files (theme_file.hpp, theme_store.hpp). A record never changes once made;
// two records are equal when every field is, `user` and both optional colours
// included, which is what lets a reload keep the record of an unchanged theme.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace marlinth::config {

// A 24-bit colour 0xRRGGBB, written "#rrggbb" in theme files.
struct Rgb {
  uint32_t value = 0;

  constexpr uint8_t red() const { return static_cast<uint8_t>(value >> 16); }
  constexpr uint8_t green() const { return static_cast<uint8_t>(value >> 8); }
  constexpr uint8_t blue() const { return static_cast<uint8_t>(value); }

  friend constexpr bool operator==(Rgb, Rgb) = default;
};

// Reads "#" and exactly six hexadecimal digits in either case; anything else
// (three digits, colour names, blanks) fails with
// "{} isn't a #rrggbb color" naming the quoted text.
[[nodiscard]] base::Result<Rgb> parse_color(std::string_view text);

enum class ThemeAppearance { Dark, Light };

// Where a built-in palette comes from.
struct ThemeSource {
  std::string project;  // the palette project's address
  std::string license;  // its licence identifier
  std::string notice;   // its attribution notice

  friend bool operator==(const ThemeSource&, const ThemeSource&) = default;
};

inline constexpr size_t kAnsiColorCount = 16;

struct ThemeColors {
  Rgb foreground;
  Rgb background;
  Rgb cursor;
  std::optional<Rgb> dim_foreground;
  std::optional<Rgb> bright_foreground;
  // Black, red, green, yellow, blue, magenta, cyan, white, then the bright eight.
  std::array<Rgb, kAnsiColorCount> ansi;

  friend bool operator==(const ThemeColors&, const ThemeColors&) = default;
};

struct Theme {
  std::string id;  // compared byte for byte
  std::string name;
  std::string family;
  ThemeAppearance appearance = ThemeAppearance::Dark;
  // The counterpart of the other appearance, as written; not checked to exist.
  std::optional<std::string> pair;
  std::optional<ThemeSource> source;  // built-in themes only
  ThemeColors colors;
  bool user = false;  // read from the themes folder

  friend bool operator==(const Theme&, const Theme&) = default;
};

}  // namespace marlinth::config
