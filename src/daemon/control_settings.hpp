#pragma once
// The one setting the coordinator reads: control.outside_programs, which lets
// programs outside Marlinth's panes send it every request.
//
// Interim: the settings loader is not part of this build yet. Until it is,
// this answers false (the setting's default), unless the test hook
// MARLINTH_TEST_OUTSIDE_PROGRAMS=1 is in the coordinator's environment. The
// loader replaces the body of this one function (reading the settings file at
// each call, so a change reaches the next connection without a restart).

namespace marlinth::daemon {

bool outside_programs_allowed();

}  // namespace marlinth::daemon
