/*
 * Decodes in one pass and never rescans its output, so "%2541" gives "%41" and not "A".
 */
#include "core/percent.hpp"

#include "base/hex_digit.hpp"

namespace marlinth::core::detail {
std::string percent_decode_bytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: "%41" passes with 0 + 2 < 3, "%4" is copied.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = base::hex_digit_value(text[i + 1]);
      const int low = base::hex_digit_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace marlinth::core::detail
