// Paste: line ends as the Enter key types them, and no control characters,
// so pasted text cannot end the bracketed paste or run a command by itself.

#include "base/utf8.hpp"
#include "vt/input_encoding.hpp"

namespace marlinth::vt {

std::string paste_text(std::string_view text, BracketedPaste bracketed) {
  std::string out;
  out.reserve(text.size() + 12);
  if (bracketed == BracketedPaste::On) out += "\x1b[200~";
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = base::next_char(text, pos);
    if (c == U'\r' && pos < text.size() && text[pos] == '\n') {
      ++pos;  // CR LF becomes one CR
      out.push_back('\r');
    } else if (c == U'\n' || c == U'\r') {
      out.push_back('\r');
    } else if (c == U'\t') {
      out.push_back('\t');
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      continue;
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  if (bracketed == BracketedPaste::On) out += "\x1b[201~";
  return out;
}

}  // namespace marlinth::vt
