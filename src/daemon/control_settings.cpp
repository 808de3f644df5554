#include "daemon/control_settings.hpp"

#include <cstdlib>
#include <string_view>

namespace marlinth::daemon {

bool outside_programs_allowed() {
  const char* hook = std::getenv("MARLINTH_TEST_OUTSIDE_PROGRAMS");
  return hook != nullptr && std::string_view(hook) == "1";
}

}  // namespace marlinth::daemon
