#pragma once
// The text of a user theme file that reads, for tests that need a theme in a
// folder: all colours given, the name derived from the id.

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace marlinth::config::testing {

inline std::string theme_file_text(std::string_view id, std::string_view foreground = "#c0c0c0",
                                   std::string_view appearance = "dark") {
  return fmt::format(R"(id = "{}"
name = "Theme {}"
appearance = "{}"

[colors]
foreground = "{}"
background = "#101010"
cursor = "#ffffff"
ansi = ["#000000", "#800000", "#008000", "#808000", "#000080", "#800080", "#008080", "#c0c0c0",
        "#808080", "#ff0000", "#00ff00", "#ffff00", "#0000ff", "#ff00ff", "#00ffff", "#ffffff"]
)",
                     id, id, appearance, foreground);
}

}  // namespace marlinth::config::testing
