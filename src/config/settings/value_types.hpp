#pragma once
// The value types of settings beyond plain numbers, texts and enumerations.
//
// `GridSize` is "auto" or a count of cells; `ThemeChoice` and `ThemeName` name
// colour themes and hold the text exactly as written (whether a theme of that
// id exists is checked when a file is read); `TextMap` is a map of
// environment variables, kept in byte order of the names so that both written
// forms list them sorted whatever order the file gave.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace marlinth::config {

class Node;
struct ReadError;

enum class GridSizeKind : uint8_t { Auto, Count };

struct GridSize {
  GridSizeKind kind = GridSizeKind::Auto;
  uint16_t count = 0;  // meaningful only for GridSizeKind::Count

  static GridSize automatic() { return GridSize{}; }
  static GridSize cells(uint16_t count) { return GridSize{GridSizeKind::Count, count}; }

  // "auto", or an integer from 0 to 65535 (config/read/value_types_read.cpp).
  [[nodiscard]] static std::expected<GridSize, ReadError> from_toml(const Node& item);

  friend bool operator==(const GridSize&, const GridSize&) = default;
};

// "auto" (follow the system's dark or light look) or a theme id.
struct ThemeChoice {
  std::string text;

  // "auto" as it stands, or the id of a theme the store finds (built-in or the
  // user's, byte for byte); nothing for any other text.
  static std::optional<ThemeChoice> parse(std::string_view text);
  // A string that `parse` accepts; else the theme message offering "auto".
  [[nodiscard]] static std::expected<ThemeChoice, ReadError> from_toml(const Node& item);

  friend bool operator==(const ThemeChoice&, const ThemeChoice&) = default;
};

// The id of one theme; "auto" has no special meaning here.
struct ThemeName {
  std::string text;
  // A string naming a theme the store finds; else the theme message.
  [[nodiscard]] static std::expected<ThemeName, ReadError> from_toml(const Node& item);
  friend bool operator==(const ThemeName&, const ThemeName&) = default;
};

// std::less<std::string> compares as unsigned bytes, the order both forms want.
using TextMap = std::map<std::string, std::string>;

}  // namespace marlinth::config
