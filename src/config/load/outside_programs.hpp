#pragma once
// The one setting the coordinator and the session host read for themselves:
// whether programs outside Marlinth's panes may drive it.

#include <optional>
#include <string>

namespace marlinth::config {

struct OutsidePrograms {
  bool allowed = false;
  // Off because the settings could not be read: the first problem that kept
  // control.outside_programs from being read ("{file}:{line}:{column}: error:
  // {message}"), so a refusal can point at it instead of at the setting.
  std::optional<std::string> unread;
};

// control.outside_programs as the settings file says it now: read afresh at
// every call (MARLINTH_CONFIG, else the default location, with the system's
// policy), so a change reaches the next connection without a restart. Off
// when there is no settings file location.
OutsidePrograms read_outside_programs();

}  // namespace marlinth::config
