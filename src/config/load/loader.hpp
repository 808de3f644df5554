#pragma once
// Loading the settings: the one call every program makes.
//
// `load_config` never fails. A missing settings file gives the defaults; a
// bad value keeps its last good value or its default; a bad list entry is
// left out; a file that cannot be read or parsed keeps the previous load's
// settings when there is one; each such event is a problem in the answer.
// The administrator's locked values are put over whatever the files say.
//
// A caller that reloads (the file changed on disk) passes its last answer as
// `previous` and then replaces it with the new one; nothing else links two
// loads. Loads may run on several threads at once: each has its own state,
// the catalog is read-only and the theme list is replaced under its lock.
//
// The settings value of a key for the command line is `get_setting`
// (config/catalog/catalog.hpp), on the `config` of the answer.

#include "config/load/load_state.hpp"

namespace marlinth::config {

LoadedConfig load_config(const LoadRequest& request, const LoadedConfig* previous = nullptr);

}  // namespace marlinth::config
