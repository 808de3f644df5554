/*
 * Decodes to raw bytes before checking UTF-8, so characters escaped bytewise survive whole.
 */
#include "core/blocks.hpp"

#include "base/utf8.hpp"
#include "core/percent.hpp"

namespace marlinth::core {

std::string percent_decode(std::string_view text) {
  return base::utf8_lossy(detail::percent_decode_bytes(text));
}

}  // namespace marlinth::core
