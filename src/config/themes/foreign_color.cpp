/*
 * Small helpers for reading other terminals' themes: they turn written colours into Rgb values,
 * widen regex classes to Unicode, split lines into words and match keys or palette numbers to
 * slots. They keep no state, and text that doesn't fit gives an empty optional or a null pointer.
 */
#include <string>

#include "base/parse_number.hpp"
#include "base/trim.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "config/themes/foreign_colors.hpp"
#include "config/themes/foreign_text.hpp"

namespace marlinth::config {
namespace {

bool is_quote(char c) {
  return c == '\'' || c == '"';
}

}  // namespace

std::string_view describe(ThemeImportError error) {
  switch (error) {
    case ThemeImportError::NotThemeFile:
      return "isn't a theme file (a theme is a few kilobytes)";
    case ThemeImportError::UnknownFormat:
      return "isn't a theme Marlinth can read: an iTerm2 .itermcolors file, a Ghostty theme, an "
             "Alacritty TOML theme, a Windows Terminal color scheme or a kitty theme";
    case ThemeImportError::NoSchemeInSchemes:
      return "has no color scheme in its schemes";
    case ThemeImportError::NoForeground:
      return "has no foreground color";
    case ThemeImportError::NoBackground:
      return "has no background color";
  }
  return "";
}

std::optional<Rgb> parse_foreign_color(std::string_view text) {
  // Trimmed once, before the quotes go, so white space inside the quotes stays and counts as part
  // of the text.
  text = base::trim_white_space(text);
  while (!text.empty() && is_quote(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_quote(text.back())) text.remove_suffix(1);
  if (text.starts_with('#')) {
    text.remove_prefix(1);
  } else if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
  }
  // With at most six digits the value fits in 24 bits, so the cast below loses nothing. The sign
  // is refused by hand because "+12345" has the right length but only five digits.
  if ((text.size() != 6 && text.size() != 3) || text.starts_with('+')) return std::nullopt;
  auto number = base::parse_hex_u64(text);
  if (!number) return std::nullopt;
  const auto value = static_cast<uint32_t>(*number);
  if (text.size() == 6) return Rgb{value};
  // A short form's digit stands for both digits of its component.
  const uint32_t red = value >> 8 & 0xf;
  const uint32_t green = value >> 4 & 0xf;
  const uint32_t blue = value & 0xf;
  // For "a1c": 0xaa0000 | 0x1100 | 0xcc gives 0xaa11cc.
  return Rgb{red * 0x110000 | green * 0x1100 | blue * 0x11};
}

namespace detail {

namespace {

// The end of the white space starting at `pos`, or of the word starting there.
size_t skip(std::string_view text, size_t pos, bool white) {
  while (pos < text.size()) {
    size_t next = pos;
    if (base::is_white_space(base::next_char(text, next)) != white) break;
    pos = next;
  }
  return pos;
}

}  // namespace

std::string unicode_classes(std::string_view pattern) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const std::string_view rest = pattern.substr(i);
    if (rest.starts_with("\\\\")) {
      // An escaped backslash: the letter after it is a letter.
      out += rest.substr(0, 2);
      ++i;
    } else if (rest.starts_with("\\s")) {
      // RE2's own \s covers only ASCII. The replacement brings its own brackets, so \s must not
      // stand inside a bracket class in the pattern.
      out += R"([\pZ\t\n\v\f\r\x{85}])";
      ++i;
    } else if (rest.starts_with("\\d")) {
      out += R"(\p{Nd})";
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

// Further words are ignored: "color1 #abc x" gives "color1" and "#abc". Both are views into line,
// which must outlive them.
std::optional<KeyAndValue> first_two_words(std::string_view line) {
  const size_t key_begin = skip(line, 0, true);
  const size_t key_end = skip(line, key_begin, false);
  const size_t value_begin = skip(line, key_end, true);
  const size_t value_end = skip(line, value_begin, false);
  if (key_begin == key_end || value_begin == value_end) return std::nullopt;
  return KeyAndValue{line.substr(key_begin, key_end - key_begin),
                     line.substr(value_begin, value_end - value_begin)};
}

// The pointer leads into colors, so the caller can set or clear the slot. Keys match by exact
// case.
std::optional<Rgb>* find_slot(ImportedColors& colors, std::span<const NamedSlot> slots,
                              std::string_view key) {
  for (const NamedSlot& named : slots) {
    if (key == named.key) return &(colors.*named.slot);
  }
  return nullptr;
}

std::optional<size_t> parse_ansi_index(std::string_view text) {
  auto number = base::parse_u64(text);
  // Compared before narrowing, so a huge number can't wrap into range.
  if (!number || *number >= kAnsiColorCount) return std::nullopt;
  return static_cast<size_t>(*number);
}

}  // namespace detail
}  // namespace marlinth::config
