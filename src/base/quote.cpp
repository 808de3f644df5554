/*
 * Builds the literal in one pass, decoding each code point and writing it back between quotes. The
 * one-argument form hands its own control test to the other as the predicate.
 */
#include "base/quote.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace marlinth::base {
namespace {

bool is_control(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f);
}

}  // namespace

std::string quoted(std::string_view text) {
  return quoted(text, is_control);
}

std::string quoted(std::string_view text, bool (*escaped)(char32_t)) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = next_char(text, pos);
    // The characters named here have fixed escapes and never reach the predicate, so tabs, line
    // breaks and NUL are escaped whatever it would answer.
    switch (cp) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\0':
        out += "\\0";
        break;
      default:
        if (escaped(cp)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(cp));
        } else {
          append_utf8(out, cp);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace marlinth::base
