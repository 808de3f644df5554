#pragma once
// The sections that say how a window looks: colour theme, font, window
// geometry, text cursor and scrollbar. Only the font families differ between
// platforms. See descriptor.hpp for what the tables mean.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "config/settings/descriptor.hpp"
#include "config/settings/enums.hpp"
#include "config/settings/value_types.hpp"

namespace marlinth::config {

struct Appearance {
  ThemeChoice theme;
  ThemeName dark_theme;
  ThemeName light_theme;

  static constexpr RecordInfo info{"Appearance", UnknownKeys::Skip};

  MARLINTH_SETTINGS_READERS(Appearance);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("theme", &Appearance::theme, ThemeChoice{"auto"}),
        field("dark_theme", &Appearance::dark_theme, ThemeName{"lamplight"}),
        field("light_theme", &Appearance::light_theme, ThemeName{"daylight"}),
    };
    return table;
  }
  friend bool operator==(const Appearance&, const Appearance&) = default;
};

struct Font {
  std::vector<std::string> family;
  float size = 0;

  static constexpr RecordInfo info{"Font", UnknownKeys::Skip};

  MARLINTH_SETTINGS_READERS(Font);
  static const auto& fields() {
    using Families = std::vector<std::string>;
    static const auto table = std::tuple{
        field("family", &Font::family,
              PerPlatform<Families>({"Monaco", "SF Mono", "Menlo"},
                                    {"DejaVu Sans Mono", "Liberation Mono"},
                                    {"Cascadia Mono", "Consolas"})),
        field("size", &Font::size, 13.0F).range(6, 72),
    };
    return table;
  }
  friend bool operator==(const Font&, const Font&) = default;
};

struct Window {
  float padding = 0;
  uint32_t transparency = 0;
  GridSize columns;
  GridSize rows;
  NewWindowSize new_window_size{};

  static constexpr RecordInfo info{"Window", UnknownKeys::Skip};

  MARLINTH_SETTINGS_READERS(Window);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("padding", &Window::padding, 6.0F).range(0, 40),
        field("transparency", &Window::transparency, 0U).range(0, 80),
        field("columns", &Window::columns, GridSize::automatic()).range(20, 500),
        field("rows", &Window::rows, GridSize::automatic()).range(5, 200),
        field("new_window_size", &Window::new_window_size, NewWindowSize::Default),
    };
    return table;
  }
  friend bool operator==(const Window&, const Window&) = default;
};

struct Cursor {
  CursorStyle style{};
  bool blink = false;
  uint32_t blink_fade = 0;

  static constexpr RecordInfo info{"Cursor", UnknownKeys::Skip};

  MARLINTH_SETTINGS_READERS(Cursor);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("style", &Cursor::style, CursorStyle::Flame),
        field("blink", &Cursor::blink, false),
        field("blink_fade", &Cursor::blink_fade, 900U).range(0, 2000),
    };
    return table;
  }
  friend bool operator==(const Cursor&, const Cursor&) = default;
};

struct Scrollbar {
  ScrollbarVisibility visibility{};

  static constexpr RecordInfo info{"Scrollbar", UnknownKeys::Skip};

  MARLINTH_SETTINGS_READERS(Scrollbar);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("visibility", &Scrollbar::visibility, ScrollbarVisibility::System),
    };
    return table;
  }
  friend bool operator==(const Scrollbar&, const Scrollbar&) = default;
};

}  // namespace marlinth::config
