/*
 * Turns a "#rrggbb" text into a 24-bit colour, or into an error that quotes the text it refused.
 */
#include <fmt/format.h>

#include "base/hex_digit.hpp"
#include "base/quote.hpp"
#include "config/themes/theme.hpp"

namespace marlinth::config {
namespace {

constexpr size_t kColorTextLength = 7;  // "#rrggbb"

}  // namespace

base::Result<Rgb> parse_color(std::string_view text) {
  auto refuse = [&] {
    return std::unexpected(
        base::Error(fmt::format("{} isn't a #rrggbb color", base::quoted(text))));
  };
  if (text.size() != kColorTextLength || text[0] != '#') return refuse();
  uint32_t value = 0;
  for (char c : text.substr(1)) {
    int digit = base::hex_digit_value(c);
    if (digit < 0) return refuse();
    // Earlier digits move up four bits for each new one: "#1a2b3c" goes 0x1, 0x1a, 0x1a2 and ends
    // as 0x1a2b3c.
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return Rgb{value};
}

}  // namespace marlinth::config
