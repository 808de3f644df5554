#pragma once
// The one setting the coordinator reads: control.outside_programs, which lets
// programs outside Marlinth's panes send it every request. It is read from the
// settings file at each call, so a change reaches the next connection without
// a restart.

#include "config/load/outside_programs.hpp"

namespace marlinth::daemon {

config::OutsidePrograms read_outside_programs();

}  // namespace marlinth::daemon
