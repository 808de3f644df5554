#pragma once
// The one setting the coordinator and the session host read for themselves:
// whether programs outside Marlinth's panes may drive it.

namespace marlinth::config {

// control.outside_programs as the settings file says it now: read afresh at
// every call (MARLINTH_CONFIG, else the default location, with the system's
// policy), so a change reaches the next connection without a restart. False
// when there is no settings file location.
bool outside_programs_allowed();

}  // namespace marlinth::config
