#include "base/trim.hpp"

#include "base/unicode.hpp"
#include "base/utf8.hpp"

namespace marlinth::base {
namespace {

bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

bool is_ascii(char byte) {
  return static_cast<unsigned char>(byte) < 0x80;
}

// The white space among ASCII characters, as the Unicode property has it.
bool is_ascii_white_space(char byte) {
  return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

}  // namespace

// Both ends are scanned from the outside in, so only the white space itself
// is decoded, and an ASCII character (nearly every one) is judged without
// decoding: the settings catalog trims every line of its descriptions at
// start-up, and the session every command's text.
std::string_view trim_white_space(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    if (is_ascii(text[start])) {
      if (!is_ascii_white_space(text[start])) break;
      ++start;
      continue;
    }
    size_t next = start;
    if (!is_white_space(next_char(text, next))) break;
    start = next;
  }
  size_t end = text.size();
  while (end > start) {
    if (is_ascii(text[end - 1])) {
      if (!is_ascii_white_space(text[end - 1])) break;
      --end;
      continue;
    }
    size_t first = end - 1;
    // A character is at most four bytes: step back over its continuations.
    while (first > start && end - first < 4 && is_continuation(text[first])) --first;
    size_t next = first;
    const char32_t last = next_char(text, next);
    if (next != end || !is_white_space(last)) break;
    end = first;
  }
  return text.substr(start, end - start);
}

}  // namespace marlinth::base
