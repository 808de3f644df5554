/*
 * Formats the one error text that the option reader supplies itself.
 */
#include "base/options.hpp"

#include <fmt/format.h>

namespace marlinth::base {

Error missing_value(std::string_view name, std::string_view value_name) {
  return Error(fmt::format("{} needs a {}", name, value_name));
}

}  // namespace marlinth::base
