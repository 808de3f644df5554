/*
 * Hands each call on to config's kept settings and stores nothing here.
 */
#include "daemon/control_settings.hpp"

namespace marlinth::daemon {

config::OutsidePrograms read_outside_programs() {
  return config::kept_outside_programs();
}

}  // namespace marlinth::daemon
