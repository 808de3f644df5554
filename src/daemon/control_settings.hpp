#pragma once
// The one setting the coordinator reads: control.outside_programs, which lets
// programs outside Marlinth's panes send it every request. It stays loaded and
// is read again when the settings or policy files change (their stamps are
// checked at each call), so a change reaches the next connection without a
// restart and an unchanged file costs a few stat calls, not a parse.

#include "config/load/kept_outside_programs.hpp"

namespace marlinth::daemon {

config::OutsidePrograms read_outside_programs();

}  // namespace marlinth::daemon
