/*
 * Checks the character property lookups against hand-picked code points: column width, general
 * category, white space, ignorable, alphabetic and numeric flags, case mappings, grapheme and
 * emoji classes, and the list of placeholder diacritics. Most tests walk a table and print the
 * code point in hex when a row fails. Several rows probe U+110000, one past the last code point,
 * where a lookup must still give a plain answer. The run form of the width lookup is held to the
 * single form, so the two cannot drift apart.
 */
#include "base/unicode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace marlinth::base {
namespace {

TEST(Unicode, VersionIsPinned) {
  // The expected values below depend on the Unicode data, so a change of version shows here first.
  EXPECT_EQ(unicode_version(), "15.0.0");
}

TEST(Unicode, Widths) {
  struct Case {
    char32_t cp;
    int width;
  };
  // Width does not follow from being ignorable: the soft hyphen U+00AD takes one column, though
  // the ignorable ranges below include it, while U+200B takes none. Control characters and values
  // past U+10FFFF also count as zero.
  for (auto [cp, width] : std::initializer_list<Case>{{U'a', 1},
                                                      {U'\u00e9', 1},
                                                      {U'\u0301', 0},
                                                      {U'\u200b', 0},
                                                      {U'\u200d', 0},
                                                      {U'\u4e2d', 2},
                                                      {U'\uff21', 2},
                                                      {U'\U0001F600', 2},
                                                      {U'\u00ad', 1},
                                                      {U'\u1160', 0},
                                                      {U'\u03b1', 1},
                                                      {U'\x07', 0},
                                                      {0x110000, 0}}) {
    // Since C++20 a char32_t cannot be streamed to a narrow stream, hence the cast to a number.
    EXPECT_EQ(char_width(cp), width) << std::hex << static_cast<uint32_t>(cp);
  }
}

TEST(Unicode, WidthsOfARunAreEachCharactersWidth) {
  std::u32string text =
      U"a\u00e9\u0301\u200b\u200d\u4e2d\uff21\U0001F600\u00ad\u1160\u03b1\x07\U0010FFFF";
  // Appended as a number because a \U escape above 10FFFF does not compile.
  text.push_back(0x110000);
  // No character is 9 columns wide, so an entry the call fails to write keeps the 9 and fails the
  // comparison.
  std::vector<uint8_t> widths(text.size(), 9);
  char_widths(text, widths.data());
  for (std::size_t i = 0; i < text.size(); ++i) {
    EXPECT_EQ(widths[i], char_width(text[i])) << std::hex << static_cast<uint32_t>(text[i]);
  }
  // Index 5 is U+4E2D. This fixed value and the next still catch an error that both width
  // functions share.
  EXPECT_EQ(widths[5], 2);
  EXPECT_EQ(widths.back(), 0);
}

TEST(Unicode, Categories) {
  EXPECT_EQ(general_category(U'A'), GeneralCategory::Lu);
  EXPECT_EQ(general_category(U'\u0301'), GeneralCategory::Mn);
  EXPECT_EQ(general_category(U'\u4e00'), GeneralCategory::Lo);  // inside a ranged entry
  EXPECT_EQ(general_category(U'\U000E0001'), GeneralCategory::Cf);
  EXPECT_EQ(general_category(0x0378), GeneralCategory::Cn);
  EXPECT_TRUE(is_white_space(U'\u3000'));
  // U+0085 is a control character, yet it has the White_Space property; U+200B has space in its
  // name but lacks it.
  EXPECT_TRUE(is_white_space(U'\x85'));
  EXPECT_FALSE(is_white_space(U'\u200b'));
}

// Every range of Default_Ignorable_Code_Point (Unicode 15.0) is found at
// both ends and inside, and its neighbours are not.
TEST(Unicode, DefaultIgnorable) {
  struct Range {
    char32_t first;
    char32_t last;
  };
  const Range ranges[] = {
      {0x00AD, 0x00AD},   {0x034F, 0x034F}, {0x061C, 0x061C},   {0x115F, 0x1160},
      {0x17B4, 0x17B5},   {0x180B, 0x180F}, {0x200B, 0x200F},   {0x202A, 0x202E},
      {0x2060, 0x206F},   {0x3164, 0x3164}, {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
      {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
      {0xE0000, 0xE0FFF},
  };
  for (const auto& [first, last] : ranges) {
    // The midpoint rounds down, so 115F..1160 tries 115F twice, and a range of one code point
    // tries it three times.
    for (const char32_t cp : {first, static_cast<char32_t>((first + last) / 2), last}) {
      EXPECT_TRUE(is_default_ignorable(cp)) << std::hex << static_cast<uint32_t>(cp);
    }
    // No two ranges in the table touch, so the code point on either side of each must be outside
    // all of them.
    EXPECT_FALSE(is_default_ignorable(first - 1)) << std::hex << static_cast<uint32_t>(first - 1);
    EXPECT_FALSE(is_default_ignorable(last + 1)) << std::hex << static_cast<uint32_t>(last + 1);
  }
  for (const char32_t cp : std::initializer_list<char32_t>{
           0x00, 0x20, 0x41, 0x7F, 0xA0, 0x2028, 0x3000, 0xFFFD, 0x10FFFF, 0x110000, 0xFFFFFFFF}) {
    EXPECT_FALSE(is_default_ignorable(cp)) << std::hex << static_cast<uint32_t>(cp);
  }
}

TEST(Unicode, AlphabeticAndNumeric) {
  struct Case {
    char32_t cp;
    bool alphabetic;
    bool numeric;
  };
  // The general category alone cannot give these answers: U+0345 and U+0301 are both Mn, but only
  // the first is alphabetic.
  const Case cases[] = {
      {U'a', true, false},       {U'\u01c5', true, false},  // Lt
      {U'\u02b0', true, false},                             // Lm
      {U'\u0905', true, false},                             // Devanagari letter a (Lo)
      {U'\u093e', true, false},   // Devanagari vowel sign aa: Mc, but Other_Alphabetic
      {U'\u0345', true, false},   // Mn, Other_Alphabetic
      {U'\u0301', false, false},  // a combining accent is not part of a word
      {U'\u2160', true, true},    // Roman numeral one: Nl counts as both
      {U'7', false, true},       {U'\u0663', false, true},  // Arabic-Indic three (Nd)
      {U'\u00bd', false, true},                             // one half (No)
      {U'-', false, false},      {U' ', false, false},     {U'\U0001F600', false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_alphabetic(c.cp), c.alphabetic) << std::hex << static_cast<uint32_t>(c.cp);
    EXPECT_EQ(is_numeric(c.cp), c.numeric) << std::hex << static_cast<uint32_t>(c.cp);
  }
}

TEST(Unicode, CaseMappings) {
  struct Case {
    char32_t cp;
    std::u32string lower;
    std::u32string upper;
  };
  // One character may become up to three, so the mappings append to a string: U+FB03 gives the
  // three letters FFI. A character without a mapping is appended as itself, as 7 is in both
  // directions.
  const Case cases[] = {
      {U'a', U"a", U"A"},
      {U'Q', U"q", U"Q"},
      {U'\u00e9', U"\u00e9", U"\u00c9"},              // é
      {U'\u00df', U"\u00df", U"SS"},                  // sharp s grows in upper case
      {U'\u0130', U"i\u0307", U"\u0130"},             // dotted capital I grows in lower case
      {U'\ufb03', U"\ufb03", U"FFI"},                 // ligature ffi
      {U'\u0390', U"\u0390", U"\u0399\u0308\u0301"},  // three characters, the most
      {U'\u01c6', U"\u01c6", U"\u01c4"},              // dž: upper, not title case
      {U'\u03c2', U"\u03c2", U"\u03a3"},              // final sigma
      {U'\u05d0', U"\u05d0", U"\u05d0"},              // no case
      {U'7', U"7", U"7"},
  };
  for (const auto& c : cases) {
    // Fresh strings for each row, since the calls add to what is already there.
    std::u32string lower;
    std::u32string upper;
    append_lowercase(lower, c.cp);
    append_uppercase(upper, c.cp);
    EXPECT_EQ(lower, c.lower) << std::hex << static_cast<uint32_t>(c.cp);
    EXPECT_EQ(upper, c.upper) << std::hex << static_cast<uint32_t>(c.cp);
  }
}

TEST(Unicode, GraphemeAndEmoji) {
  EXPECT_EQ(grapheme_break(U'\r'), GraphemeBreak::CR);
  EXPECT_EQ(grapheme_break(U'\u200d'), GraphemeBreak::ZWJ);
  EXPECT_EQ(grapheme_break(U'\U0001F1E6'), GraphemeBreak::RegionalIndicator);
  EXPECT_EQ(grapheme_break(U'\uac00'), GraphemeBreak::LV);
  // U+2764 is pictographic but shown as text by default, so the two emoji properties have to be
  // looked up separately.
  EXPECT_TRUE(is_extended_pictographic(U'\u2764'));
  EXPECT_FALSE(has_emoji_presentation(U'\u2764'));
  EXPECT_TRUE(has_emoji_presentation(U'\U0001F600'));
}

TEST(Unicode, PlaceholderDiacritics) {
  auto d = placeholder_diacritics();
  // The size is asserted first because front and back are undefined on an empty list.
  ASSERT_EQ(d.size(), 297u);
  EXPECT_EQ(d.front(), U'\u0305');
  // The last entry lies above U+FFFF, so 16-bit elements could not hold the list.
  EXPECT_EQ(d.back(), U'\U0001D244');
}

}  // namespace
}  // namespace marlinth::base
