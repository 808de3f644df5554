/*
 * Ties each look setting's key to its member, its default and, for numbers, a range, along with
 * the texts and hints that present it. Each fields() keeps its tuple in a static local, built on
 * the first call and returned by reference from then on, and as the functions are inline the whole
 * program shares one table per record. The entries differ in type with the members they point to,
 * which is why a tuple holds them and walking it is compile-time work. A new setting takes a
 * member in the record and an entry here; a member with no entry still compiles.
 */
#pragma once
// The descriptor tables of the records of sections_look.hpp (see descriptor.hpp).
// They live apart from the records so that only the files that walk a
// table compile it.

#include <tuple>

#include "config/settings/sections_look.hpp"

namespace marlinth::config {

// The defaults form a chain: theme starts as "auto", which leads to lamplight while the system is
// dark and to daylight while it is light. The last two default to named themes, so the chain ends
// there.
inline const auto& Appearance::fields() {
  // Each default is spelled in its member's own type, ThemeChoice for the first and ThemeName for
  // the other two, yet all three ask for the same "theme" control. A change to that control has to
  // suit both types.
  static const auto table = std::tuple{
      field("theme", &Appearance::theme, ThemeChoice{"auto"})
          .notes(
              {.title = "Theme",
               .description =
                   "The terminal's colors: Lamplight and Daylight, Marlinth's own, a popular "
                   "theme, or one\nof your own (drop another terminal's theme file on Settings, "
                   "or `marlinth theme\nimport`); \"auto\" follows the system's appearance with "
                   "the dark and light themes below.\nThe window's chrome is Lamplight with a "
                   "dark theme and Daylight with a light one.",
               .category = "Appearance",
               .keywords = {"dark", "light", "colors", "color scheme", "catppuccin", "tokyo night",
                            "gruvbox", "solarized", "one half", "dracula", "nord"},
               .control = "theme"}),
      field("dark_theme", &Appearance::dark_theme, ThemeName{"lamplight"})
          .notes({.title = "Dark theme",
                  .description = "The theme \"auto\" uses while the system is dark.",
                  .category = "Appearance",
                  .keywords = {"auto", "night", "colors"},
                  .control = "theme"}),
      field("light_theme", &Appearance::light_theme, ThemeName{"daylight"})
          .notes({.title = "Light theme",
                  .description = "The theme \"auto\" uses while the system is light.",
                  .category = "Appearance",
                  .keywords = {"auto", "day", "colors"},
                  .control = "theme"}),
  };
  return table;
}

// The family lists come in the order macOS, Linux, Windows. They are told apart by position alone
// and have one type, so swapping two still compiles and gives a platform another's fonts. Within a
// list the order is the preference: DejaVu Sans Mono is tried before Liberation Mono.
inline const auto& Font::fields() {
  using Families = std::vector<std::string>;
  // The size moves in steps of 0.5, so its member has to stay a float: 13.5 is a valid size that
  // an integer would cut to 13.
  static const auto table = std::tuple{
      field("family", &Font::family,
            PerPlatform<Families>({"Monaco", "SF Mono", "Menlo"},
                                  {"DejaVu Sans Mono", "Liberation Mono"},
                                  {"Cascadia Mono", "Consolas"}))
          .notes({.title = "Font family",
                  .description = "Font families to try, in order. Missing ones are skipped, and "
                                 "the system's monospace\nfont is used if none is installed.",
                  .category = "Appearance",
                  .keywords = {"typeface", "font"},
                  .control = "font-families",
                  .local = true}),
      field("size", &Font::size, 13.0F)
          .range(6, 72)
          .notes({.title = "Font size",
                  .description = "Font size in points.",
                  .category = "Appearance",
                  .keywords = {"text size", "zoom"},
                  .step = 0.5,
                  .unit = "pt",
                  .control = "slider",
                  .local = true}),
  };
  return table;
}

// columns and rows hold either automatic() or a number, and both count only while new_window_size
// is "default"; with "last" the remembered size is used. By their texts "auto" gives 80 to 120
// columns and 24 to 40 rows, inside the ranges of 20 to 500 and 5 to 200. The manual values, 120
// and 30, lie inside them too and should stay there when a range is changed.
inline const auto& Window::fields() {
  // Designated initialisers have to follow the order in which the notes' members are declared, so
  // a new hint goes in its place: step, unit, control, manual, then local. Transparency ends at 80
  // rather than 100, so a fifth of the background's own colour is left even at the top.
  static const auto table = std::tuple{
      field("padding", &Window::padding, 6.0F)
          .range(0, 40)
          .notes(
              {.title = "Padding",
               .description = "Space between the window's edge and the terminal text, in points.",
               .category = "Appearance",
               .keywords = {"margin", "spacing"},
               .step = 1,
               .unit = "pt",
               .control = "slider"}),
      field("transparency", &Window::transparency, 0U)
          .range(0, 80)
          .notes({.title = "Transparency",
                  .description = "How much of the desktop shows through the terminal's background, "
                                 "in percent; 0 is a\nsolid window. The tab bar and other chrome "
                                 "stay solid, and so do cells a program\ncolors itself.",
                  .category = "Appearance",
                  .keywords = {"opacity", "translucent", "see-through", "background"},
                  .step = 5,
                  .unit = "%",
                  .control = "slider"}),
      field("columns", &Window::columns, GridSize::automatic())
          .range(20, 500)
          .notes({.title = "Columns",
                  .description =
                      "Columns of a new window: \"auto\" takes up to 120 that fit the screen "
                      "(never fewer\nthan 80), or a number for a fixed width (D48).",
                  .category = "Appearance",
                  .keywords = {"width", "size", "auto"},
                  .step = 1,
                  .control = "auto-integer",
                  .manual = 120,
                  .local = true}),
      field("rows", &Window::rows, GridSize::automatic())
          .range(5, 200)
          .notes({.title = "Rows",
                  .description =
                      "Rows of a new window: \"auto\" fills about two thirds of the screen's "
                      "height (24 to\n40 rows), or a number for a fixed height (D48).",
                  .category = "Appearance",
                  .keywords = {"height", "size", "auto"},
                  .step = 1,
                  .control = "auto-integer",
                  .manual = 30,
                  .local = true}),
      field("new_window_size", &Window::new_window_size, NewWindowSize::Default)
          .notes({.title = "New window size",
                  .description = "The size a new window opens at: the columns and rows above "
                                 "(\"default\"), or the size\nof the window you last resized "
                                 "(\"last\"). Either way it fits the screen.",
                  .category = "Appearance",
                  .keywords = {"size", "remember", "last", "width", "height"},
                  .local = true}),
  };
  return table;
}

// blink_fade matters only while blink is on, and it times one direction: the default 900 ms out
// and 900 ms in make a blink of at least 1.8 seconds, and the top value of 2000 makes it 4. Zero
// is a valid value that means no fade, so code that divides by the fade time has to handle it
// first.
inline const auto& Cursor::fields() {
  static const auto table = std::tuple{
      field("style", &Cursor::style, CursorStyle::Flame)
          .notes({.title = "Cursor style",
                  .description =
                      "The cursor's shape, until a program asks for another. With the flame, a "
                      "block a\nprogram asks for (Vim's normal mode, say) is the flame too.",
                  .category = "Appearance",
                  .keywords = {"caret", "block", "beam", "bar", "underline", "flame"}}),
      field("blink", &Cursor::blink, false)
          .notes({.title = "Blink the cursor",
                  .description =
                      "Blink the cursor, fading in and out, while its pane has the keyboard; a "
                      "program can\nturn it on or off for itself. It goes steady after 15 "
                      "seconds without typing or the\ncursor moving. When the system asks for "
                      "less motion it blinks without fading, and\nwhen the system's text cursor "
                      "is set not to blink, it doesn't.",
                  .category = "Appearance",
                  .keywords = {"caret", "flash", "fade", "animation"}}),
      field("blink_fade", &Cursor::blink_fade, 900U)
          .range(0, 2000)
          .notes({.title = "Cursor fade",
                  .description = "How long the blinking cursor takes to fade out, and to fade "
                                 "in, in milliseconds;\n0 blinks without fading. A fade longer "
                                 "than the system's blink slows the blink to\nfit it.",
                  .category = "Appearance",
                  .keywords = {"blink", "speed", "animation", "pulse"},
                  .step = 50,
                  .unit = "ms",
                  .control = "slider"}),
  };
  return table;
}

// A single entry still makes a tuple, so code that walks the tables needs no special case.
// Deduction wraps the entry only because it isn't itself a std::tuple, which would be copied
// instead of nested.
inline const auto& Scrollbar::fields() {
  static const auto table = std::tuple{
      field("visibility", &Scrollbar::visibility, ScrollbarVisibility::System)
          .notes({.title = "Scrollbar",
                  .description =
                      "When the scrollbar shows: as the system's setting says, always, or never.",
                  .category = "Appearance",
                  .keywords = {"scroll bar", "overlay"}}),
  };
  return table;
}

}  // namespace marlinth::config
