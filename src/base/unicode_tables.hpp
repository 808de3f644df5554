#pragma once
// The generated Unicode property tables behind base/unicode.hpp. Each code point
// has one 16-bit word: bits 0-4 general category, 5-8 grapheme break property,
// 9-10 cell width, 11 Extended_Pictographic, 12 Emoji_Presentation,
// 13 White_Space, 14 Grapheme_Extend, 15 Other_Alphabetic. Words are found through 256-code-point
// blocks. Lower-case mappings are sorted by code point for binary search.
#include <cstddef>
#include <cstdint>

namespace marlinth::base::detail {

extern const char* const kUnicodeVersion;
extern const uint16_t kPropertyBlockIndex[];
extern const uint16_t kPropertyWords[];
extern const char32_t kPlaceholderDiacritics[];
extern const size_t kPlaceholderDiacriticCount;

struct LowercasePair {
  char32_t from;
  char32_t to;
};
// The few characters whose lower-case form is longer than one (U+0130).
struct LowercaseLong {
  char32_t from;
  char32_t to[3];
};
extern const LowercasePair kLowercasePairs[];
extern const size_t kLowercasePairCount;
extern const LowercaseLong kLowercaseLong[];
extern const size_t kLowercaseLongCount;

}  // namespace marlinth::base::detail
