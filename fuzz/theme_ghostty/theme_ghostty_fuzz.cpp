// Any bytes as a Ghostty theme: the reader never crashes, and a text without
// "=" gives no colour.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/themes/foreign_colors.hpp"

using namespace marlinth;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const config::ImportedColors colors = config::read_ghostty_colors(input);
  if (input.find('=') == std::string_view::npos && colors != config::ImportedColors{}) {
    std::abort();
  }
  return 0;
}
