// Any bytes as a kitty theme: the reader never crashes, and reading the text
// twice, joined by a line feed, gives what the text alone gives (a later line
// replaces an earlier one).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/themes/foreign_colors.hpp"

using namespace marlinth;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const config::ImportedColors colors = config::read_kitty_colors(input);
  const std::string twice = std::string(input) + "\n" + std::string(input);
  if (config::read_kitty_colors(twice) != colors) std::abort();
  return 0;
}
