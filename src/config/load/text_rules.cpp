/*
 * Tests and counts on UTF-8 text that work on whole characters instead of bytes.
 */
#include "config/load/text_rules.hpp"

#include "base/trim.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"

namespace marlinth::config {
namespace {

// Needs a decoded character: "À" is the bytes C3 80, and testing its second byte alone would
// wrongly find a control character.
bool is_control(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f);
}

}  // namespace

bool has_control_char(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    // next_char also moves pos past the character it reads, which is what ends the loop.
    if (is_control(base::next_char(text, pos))) return true;
  }
  return false;
}

bool is_blank(std::string_view text) {
  return base::trim_white_space(text).empty();
}

size_t char_count(std::string_view text) {
  return base::utf8_length(text);
}

bool is_one_word(std::string_view text) {
  if (text.empty() || text.front() == '-') return false;
  size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = base::next_char(text, pos);
    if (is_control(cp) || base::is_white_space(cp)) return false;
  }
  return true;
}

}  // namespace marlinth::config
