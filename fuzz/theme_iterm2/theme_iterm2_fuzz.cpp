// Any bytes as an iTerm2 colour file: the reader never crashes, and sets a
// slot only from an entry that names it, so text without "<dict>" gives no
// colour at all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/themes/foreign_colors.hpp"

using namespace marlinth;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const config::ImportedColors colors = config::read_iterm2_colors(input);
  if (input.find("<dict>") == std::string_view::npos && colors != config::ImportedColors{}) {
    std::abort();
  }
  return 0;
}
