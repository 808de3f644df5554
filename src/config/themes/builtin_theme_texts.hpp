#pragma once
// The 13 built-in palettes as theme texts (the theme file format), in the
// order of the built-in list after `lamplight` and `daylight`.

#include <span>
#include <string_view>

namespace marlinth::config::detail {

std::span<const std::string_view> builtin_theme_texts();

}  // namespace marlinth::config::detail
