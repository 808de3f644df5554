/*
 * Tests a name's length and then each byte against fixed ASCII ranges, so the locale plays no
 * part.
 */
#include "base/instance.hpp"

#include <algorithm>
#include <cstdlib>

namespace marlinth::base {

bool is_valid_instance_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxInstanceLength) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

std::optional<std::string_view> valid_instance_from_environment() {
  const char* instance = std::getenv("MARLINTH_INSTANCE");
  if (instance == nullptr || !is_valid_instance_name(instance)) return std::nullopt;
  // The view points into the environment's own storage, so changing the variable later can
  // invalidate it.
  return instance;
}

}  // namespace marlinth::base
