#include "daemon/control_settings.hpp"

#include "config/load/outside_programs.hpp"

namespace marlinth::daemon {

bool outside_programs_allowed() {
  return config::outside_programs_allowed();
}

}  // namespace marlinth::daemon
