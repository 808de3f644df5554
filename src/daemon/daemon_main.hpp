#pragma once
// marlinthd's entry: the command line, the start-up steps in their fixed
// order, and the accept loop that hands each connection to a "control-client"
// thread. Start-up failures come back as an error (printed as
// the error's report, exit status 1); the coordinator itself never returns: it
// ends through end_process, on Stop or from the "endpoint-check" thread.

#include <span>
#include <string_view>

namespace marlinth::daemon {

// `args` without the program name; gives the exit status.
int daemon_main(std::span<const std::string_view> args);

}  // namespace marlinth::daemon
