#include "daemon/control_settings.hpp"

namespace marlinth::daemon {

config::OutsidePrograms read_outside_programs() {
  static config::KeptOutsidePrograms kept;
  return kept.current();
}

}  // namespace marlinth::daemon
