// Any bytes as a Windows Terminal scheme: the reader never crashes, fails
// only when the text names "schemes", and a name it gives is never blank
// and lies within the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/trim.hpp"
#include "config/themes/foreign_colors.hpp"

using namespace marlinth;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto scheme = config::read_windows_terminal_scheme(input);
  if (!scheme) {
    if (input.find("\"schemes\"") == std::string_view::npos) std::abort();
    return 0;
  }
  if (scheme->name) {
    if (base::trim_white_space(*scheme->name).empty()) std::abort();
    if (input.find(*scheme->name) == std::string_view::npos) std::abort();
  }
  return 0;
}
