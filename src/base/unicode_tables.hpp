#pragma once
// The generated Unicode property tables behind base/unicode.hpp. Each code point
// has one 16-bit word: bits 0-4 general category, 5-8 grapheme break property,
// 9-10 cell width, 11 Extended_Pictographic, 12 Emoji_Presentation,
// 13 White_Space, 14 Grapheme_Extend, 15 Other_Alphabetic. Words are found through 256-code-point
// blocks. Lower- and upper-case mappings are sorted by code point for binary search, and so are
// the ranges of Default_Ignorable_Code_Point, which has no bit of its own.
#include <cstddef>
#include <cstdint>

namespace marlinth::base::detail {

extern const char* const kUnicodeVersion;
extern const uint16_t kPropertyBlockIndex[];
extern const uint16_t kPropertyWords[];
extern const char32_t kPlaceholderDiacritics[];
extern const size_t kPlaceholderDiacriticCount;

struct CasePair {
  char32_t from;
  char32_t to;
};
// The characters whose case form is longer than one (U+0130 in lower case,
// U+00DF in upper case); at most three, the rest zero.
struct CaseLong {
  char32_t from;
  char32_t to[3];
};
extern const CasePair kLowercasePairs[];
extern const size_t kLowercasePairCount;
extern const CaseLong kLowercaseLong[];
extern const size_t kLowercaseLongCount;
extern const CasePair kUppercasePairs[];
extern const size_t kUppercasePairCount;
extern const CaseLong kUppercaseLong[];
extern const size_t kUppercaseLongCount;

// Inclusive; sorted, disjoint and not adjacent.
struct CodePointRange {
  char32_t first;
  char32_t last;
};
extern const CodePointRange kDefaultIgnorableRanges[];
extern const size_t kDefaultIgnorableRangeCount;

}  // namespace marlinth::base::detail
