#pragma once
// The generated Unicode property tables behind base/unicode.hpp. Each code point
// has one 16-bit word: bits 0-4 general category, 5-8 grapheme break property,
// 9-10 cell width, 11 Extended_Pictographic, 12 Emoji_Presentation,
// 13 White_Space. Words are found through 256-code-point blocks.
#include <cstddef>
#include <cstdint>

namespace marlinth::base::detail {

extern const char* const kUnicodeVersion;
extern const uint16_t kPropertyBlockIndex[];
extern const uint16_t kPropertyWords[];
extern const char32_t kPlaceholderDiacritics[];
extern const size_t kPlaceholderDiacriticCount;

}  // namespace marlinth::base::detail
