// Arbitrary bytes into the parser: no crash, and whatever it accepts writes
// back byte for byte. Refusals must point inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "toml/parser.hpp"
#include "toml/writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto document = marlinth::toml::parse(text);
  if (!document) {
    const auto& error = document.error();
    if (error.span.begin > text.size()) std::abort();
    (void)marlinth::toml::display_error(text, error.span, error.message());
    return 0;
  }
  if (marlinth::toml::to_string(*document) != text) std::abort();
  return 0;
}
