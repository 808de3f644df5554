/*
 * Rewrites text in one pass: each code point is decoded, then either replaced by an escape or
 * encoded again as UTF-8. A backslash in the input is copied as it is, so the result is for
 * display and cannot be reliably turned back.
 */
#include "base/escape.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace marlinth::base {
namespace {

bool is_control(char32_t cp) {
  return (cp < 0x20 && cp != U'\t') || (cp >= 0x7f && cp <= 0x9f);
}

bool is_line_separator(char32_t cp) {
  return cp == U'\u2028' || cp == U'\u2029';
}

}  // namespace

std::string escape_controls(std::string_view text, Tabs tabs, EscapeNotation notation) {
  const bool short_form = notation == EscapeNotation::Short;
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = next_char(text, pos);
    const auto code = static_cast<uint32_t>(cp);
    if (cp == U'\n') {
      out += "\\n";
    } else if (cp == U'\r') {
      out += "\\r";
    } else if (cp == U'\t' && tabs == Tabs::Escape) {
      out += "\\t";
    } else if (is_control(cp)) {
      // Two digits always suffice in the short form, as the largest control here is 0x9f.
      out += short_form ? fmt::format("\\x{:02x}", code) : fmt::format("\\u{{{:x}}}", code);
    } else if (short_form && is_line_separator(cp)) {
      out += fmt::format("\\u{:04x}", code);
    } else {
      append_utf8(out, cp);
    }
  }
  return out;
}

}  // namespace marlinth::base
