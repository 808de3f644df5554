#pragma once
// `marlinthd bridge`: the far side of a Marlinth app on another computer,
// which runs it over SSH and speaks bridge frames on its standard input and
// output (daemon/bridge/relay.hpp). It logs as "marlinthd-bridge" and lives as
// long as its input: a clean end is success, a broken stream the failure
// "the bridge's connection failed" with its cause.

#include "base/error.hpp"

namespace marlinth::daemon {

[[nodiscard]] base::Status bridge_main();

}  // namespace marlinth::daemon
