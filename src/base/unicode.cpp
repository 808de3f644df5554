/*
 * Answers questions about characters from static tables. Most properties are bit fields of one
 * 16-bit word per code point, which property_word fetches and the small functions shift and mask.
 * Default-ignorable ranges and case mappings are found by binary search instead, so they depend on
 * their tables staying sorted.
 */
#include "base/unicode.hpp"

#include <algorithm>
#include <span>

#include "base/unicode_tables.hpp"

namespace marlinth::base {
namespace {

// The bits above the low 8 pick a block and the low 8 a word in it: U+1F600 reads index entry
// 0x1F6, then word 0 of that block. The bound check keeps larger values from reading past the
// tables; their 0 decodes as Cn, Other, width 0 and no flags.
uint16_t property_word(char32_t cp) {
  if (cp >= 0x110000) return 0;
  return detail::kPropertyWords[detail::kPropertyBlockIndex[cp >> 8] * 256u + (cp & 0xFF)];
}

}  // namespace

std::string_view unicode_version() {
  return detail::kUnicodeVersion;
}

// The field is cast straight to the enum, so the enumerators' order must match the numbers in the
// tables: a word of 0x0201 gives category 1, Lu.
GeneralCategory general_category(char32_t cp) {
  return static_cast<GeneralCategory>(property_word(cp) & 0x1F);
}

GraphemeBreak grapheme_break(char32_t cp) {
  return static_cast<GraphemeBreak>((property_word(cp) >> 5) & 0xF);
}

int char_width(char32_t cp) {
  return (property_word(cp) >> 9) & 0x3;
}
void char_widths(std::u32string_view text, uint8_t* out) {
  for (const char32_t cp : text) *out++ = static_cast<uint8_t>((property_word(cp) >> 9) & 0x3);
}

bool is_extended_pictographic(char32_t cp) {
  return property_word(cp) & (1u << 11);
}
bool has_emoji_presentation(char32_t cp) {
  return property_word(cp) & (1u << 12);
}
bool is_white_space(char32_t cp) {
  return property_word(cp) & (1u << 13);
}
bool is_grapheme_extend(char32_t cp) {
  return property_word(cp) & (1u << 14);
}

bool is_default_ignorable(char32_t cp) {
  if (cp < detail::kDefaultIgnorableRanges[0].first) return false;
  const std::span ranges(detail::kDefaultIgnorableRanges, detail::kDefaultIgnorableRangeCount);
  // The first range ending at or after `cp`: `cp` is in it or in none.
  const auto found = std::lower_bound(ranges.begin(), ranges.end(), cp,
                                      [](const auto& range, char32_t c) { return range.last < c; });
  // The search only ensures that last is not below cp. With ranges 10-12 and 20-25, 15 lands on
  // 20-25 and is ruled out by its first.
  return found != ranges.end() && found->first <= cp;
}

bool is_alphabetic(char32_t cp) {
  using enum GeneralCategory;
  switch (general_category(cp)) {
    case Lu:
    case Ll:
    case Lt:
    case Lm:
    case Lo:
    case Nl:
      return true;
    default:
      return (property_word(cp) & (1u << 15)) != 0;
  }
}

bool is_numeric(char32_t cp) {
  using enum GeneralCategory;
  const auto category = general_category(cp);
  return category == Nd || category == Nl || category == No;
}

namespace {

// Appends the mapping of `cp` found in the two sorted tables, or `cp` itself.
void append_mapped(std::u32string& out, char32_t cp, std::span<const detail::CasePair> pairs,
                   std::span<const detail::CaseLong> longs) {
  const auto before = [](const auto& entry, char32_t c) { return entry.from < c; };
  // The long table is asked first, so an entry there wins over a pair for the same character.
  const auto long_it = std::lower_bound(longs.begin(), longs.end(), cp, before);
  if (long_it != longs.end() && long_it->from == cp) {
    for (char32_t c : long_it->to) {
      // Zero is padding: the upper-case entry of U+00DF holds S, S, 0 and appends two characters.
      if (c != 0) out.push_back(c);
    }
    return;
  }
  const auto it = std::lower_bound(pairs.begin(), pairs.end(), cp, before);
  out.push_back(it != pairs.end() && it->from == cp ? it->to : cp);
}

}  // namespace

void append_lowercase(std::u32string& out, char32_t cp) {
  append_mapped(out, cp, {detail::kLowercasePairs, detail::kLowercasePairCount},
                {detail::kLowercaseLong, detail::kLowercaseLongCount});
}

void append_uppercase(std::u32string& out, char32_t cp) {
  append_mapped(out, cp, {detail::kUppercasePairs, detail::kUppercasePairCount},
                {detail::kUppercaseLong, detail::kUppercaseLongCount});
}

std::span<const char32_t> placeholder_diacritics() {
  return {detail::kPlaceholderDiacritics, detail::kPlaceholderDiacriticCount};
}

}  // namespace marlinth::base
