#include <fmt/format.h>

#include "base/quote.hpp"
#include "config/themes/theme.hpp"

namespace marlinth::config {
namespace {

constexpr size_t kColorTextLength = 7;  // "#rrggbb"

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

base::Result<Rgb> parse_color(std::string_view text) {
  auto refuse = [&] {
    return std::unexpected(
        base::Error(fmt::format("{} isn't a #rrggbb color", base::quoted(text))));
  };
  if (text.size() != kColorTextLength || text[0] != '#') return refuse();
  uint32_t value = 0;
  for (char c : text.substr(1)) {
    int digit = hex_digit(c);
    if (digit < 0) return refuse();
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return Rgb{value};
}

}  // namespace marlinth::config
