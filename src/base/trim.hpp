#pragma once
// Trimming Unicode white space (the White_Space property, so U+3000 and
// U+00A0 count, not only ASCII) from both ends of UTF-8 text.

#include <string_view>

namespace marlinth::base {

// The text without white space at either end; a view into `text`.
// Bytes that are not whole UTF-8 characters are never white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace marlinth::base
