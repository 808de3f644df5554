/*
 * Holds the look settings as plain values, one struct per section. Each struct joins its members
 * to a constexpr info that describes the section and to fields(), whose table reaches the members
 * through member pointers. The initialisers here only give a bare object known values; the
 * defaults and ranges of the settings come from the tables. fields() has a deduced return type, so
 * code that calls it must include sections_look_fields.hpp first.
 */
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
  // This and light_theme have a say only while theme is "auto"; naming a theme there leaves them
  // stored but without effect.
  ThemeName dark_theme;
  ThemeName light_theme;

  static constexpr RecordInfo info{
      "Appearance", UnknownKeys::Skip, {.description = "How Marlinth looks."}};

  MARLINTH_SETTINGS_READERS(Appearance);
  static const auto& fields();  // sections_look_fields.hpp
  friend bool operator==(const Appearance&, const Appearance&) = default;
};

struct Font {
  std::vector<std::string> family;
  // A bare Font{} has size 0, below the table's range of 6 to 72; the usual 13 comes from the
  // table.
  float size = 0;

  static constexpr RecordInfo info{
      "Font", UnknownKeys::Skip, {.description = "The terminal font."}};

  MARLINTH_SETTINGS_READERS(Font);
  static const auto& fields();  // sections_look_fields.hpp
  friend bool operator==(const Font&, const Font&) = default;
};

struct Window {
  float padding = 0;
  uint32_t transparency = 0;
  GridSize columns;
  GridSize rows;
  NewWindowSize new_window_size{};

  static constexpr RecordInfo info{"Window", UnknownKeys::Skip, {.description = "The window."}};

  MARLINTH_SETTINGS_READERS(Window);
  static const auto& fields();  // sections_look_fields.hpp
  friend bool operator==(const Window&, const Window&) = default;
};

struct Cursor {
  CursorStyle style{};
  bool blink = false;
  uint32_t blink_fade = 0;

  static constexpr RecordInfo info{
      "Cursor", UnknownKeys::Skip, {.description = "The text cursor."}};

  MARLINTH_SETTINGS_READERS(Cursor);
  static const auto& fields();  // sections_look_fields.hpp
  friend bool operator==(const Cursor&, const Cursor&) = default;
};

struct Scrollbar {
  ScrollbarVisibility visibility{};

  static constexpr RecordInfo info{
      "Scrollbar", UnknownKeys::Skip, {.description = "The scrollbar."}};

  MARLINTH_SETTINGS_READERS(Scrollbar);
  static const auto& fields();  // sections_look_fields.hpp
  friend bool operator==(const Scrollbar&, const Scrollbar&) = default;
};

}  // namespace marlinth::config
