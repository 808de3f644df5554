#pragma once
// Pieces the foreign-theme readers share: RE2's white-space class written out
// for Unicode, lines, words and ANSI slot numbers.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/themes/foreign_colors.hpp"

namespace marlinth::config::detail {

// `pattern` with RE2's ASCII-only \s and \d written out as the Unicode
// classes the foreign formats mean: white space (the separators \pZ and five
// controls) and decimal digits (\p{Nd}).
std::string unicode_classes(std::string_view pattern);

// Calls `visit` with each line: what lies between line feeds, a carriage
// return before the line feed removed.
template <typename Visit>
void for_each_line(std::string_view text, Visit&& visit) {
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(begin, end - begin);
    if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
    visit(line);
    begin = end + 1;
  }
}

// The first two words of `line`, split at white space; none when it has
// fewer than two.
struct KeyAndValue {
  std::string_view key;
  std::string_view value;
};
std::optional<KeyAndValue> first_two_words(std::string_view line);

// An ANSI slot written as an unsigned decimal number, a leading "+" and
// leading zeros allowed, below 16.
std::optional<size_t> parse_ansi_index(std::string_view text);

// A slot of ImportedColors, and the key a format names it by.
using ColorSlot = std::optional<Rgb> ImportedColors::*;
struct NamedSlot {
  std::string_view key;
  ColorSlot slot;
};

// The slot of `colors` that `key` names among `slots` (compared exactly);
// null for none.
std::optional<Rgb>* find_slot(ImportedColors& colors, std::span<const NamedSlot> slots,
                              std::string_view key);

}  // namespace marlinth::config::detail
