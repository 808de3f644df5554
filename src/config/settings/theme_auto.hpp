#pragma once
// Whether "auto" is offered beside the theme ids: by the schema of a theme
// choice, and by the message naming the known themes.

#include <cstdint>

namespace marlinth::config {

enum class ThemeAuto : uint8_t { Offered, NotOffered };

}  // namespace marlinth::config
