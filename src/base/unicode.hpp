#pragma once
// Unicode character properties, from tables generated out of the Unicode
// Character Database (scripts/gen-unicode.py). Code points above U+10FFFF and
// surrogates answer as unassigned. Lookups are two array reads, but for
// `is_default_ignorable`.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace marlinth::base {

// The Unicode version the tables were generated from, e.g. "15.0.0".
std::string_view unicode_version();

// The property names as the Unicode Character Database writes them, in rows.
// clang-format off
enum class GeneralCategory : uint8_t {
  Cn,
  Lu,
  Ll,
  Lt,
  Lm,
  Lo,
  Mn,
  Mc,
  Me,
  Nd,
  Nl,
  No,
  Pc,
  Pd,
  Ps,
  Pe,
  Pi,
  Pf,
  Po,
  Sm,
  Sc,
  Sk,
  So,
  Zs,
  Zl,
  Zp,
  Cc,
  Cf,
  Cs,
  Co,
};

enum class GraphemeBreak : uint8_t {
  Other,
  CR,
  LF,
  Control,
  Extend,
  ZWJ,
  RegionalIndicator,
  Prepend,
  SpacingMark,
  L,
  V,
  T,
  LV,
  LVT,
};
// clang-format on

GeneralCategory general_category(char32_t cp);
GraphemeBreak grapheme_break(char32_t cp);
bool is_white_space(char32_t cp);
bool is_extended_pictographic(char32_t cp);
bool has_emoji_presentation(char32_t cp);
// The Grapheme_Extend property: combining marks and the like, which attach to
// the character before them.
bool is_grapheme_extend(char32_t cp);

// The Default_Ignorable_Code_Point property: characters a reader does not
// see (soft hyphen, zero-width spaces and joiners, bidirectional controls,
// variation selectors, Hangul fillers, tags). Unlike the rest a binary
// search, over a few ranges; every character below U+00AD answers at once.
bool is_default_ignorable(char32_t cp);

// The Alphabetic property: letters (Lu, Ll, Lt, Lm, Lo), letter numbers (Nl)
// and Other_Alphabetic (vowel signs and other marks that are part of words).
bool is_alphabetic(char32_t cp);
// A number of any kind: the categories Nd, Nl and No.
bool is_numeric(char32_t cp);

// Appends the full lower-case form of `cp` (one character, or more for the
// few whose mapping is longer, such as U+0130); language-specific and
// context-dependent mappings are not applied.
void append_lowercase(std::u32string& out, char32_t cp);
// The same for the full upper-case form (U+00DF gives "SS").
void append_uppercase(std::u32string& out, char32_t cp);

// Cells a character takes in a terminal: 0 for combining marks, format and
// control characters, 2 for East Asian Wide and Fullwidth, else 1 (East Asian
// Ambiguous counts as narrow, as terminals do by default).
int char_width(char32_t cp);
// `char_width` of each character of `text`, into out[0, text.size()): one
// call for a run of text instead of one per character.
void char_widths(std::u32string_view text, uint8_t* out);

// The row/column diacritics of image placeholders, in their numbering order
// (index 0 means 0).
std::span<const char32_t> placeholder_diacritics();

}  // namespace marlinth::base
