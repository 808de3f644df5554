// Any bytes as an Alacritty theme: the reader never crashes (the TOML
// parser's bounds hold), and a text without "colors" gives no colour.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/themes/foreign_colors.hpp"

using namespace marlinth;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto colors = config::read_alacritty_colors(input);
  if (colors && input.find("colors") == std::string_view::npos &&
      *colors != config::ImportedColors{}) {
    std::abort();
  }
  return 0;
}
