#pragma once
// What `new-tab` and `split` check before anything is sent: a pane is never
// opened somewhere other than asked, or running something other than asked.
//
// The folder given with --cwd must be an existing folder ("~" and "~/..."
// count from the home folder, as the session host reads them); a relative one
// is made absolute here, since the session host starting the pane runs in
// another folder than this command. The shell given with --shell must be one
// a new tab could run: a `[[shells]]` entry of the settings, a program of
// that name on the search path or in /etc/shells, or "name:path" with an
// executable path (the IDs shell discovery gives further copies).

#include "base/error.hpp"
#include "cli/new_pane_args.hpp"

namespace marlinth::cli {

// Checks `parsed` and makes a relative --cwd absolute (in `cwd` and `folder`).
[[nodiscard]] base::Result<void> check_new_pane(NewPaneArgs& parsed);

}  // namespace marlinth::cli
