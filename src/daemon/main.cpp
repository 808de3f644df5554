#include <csignal>
#include <string_view>
#include <vector>

#include "base/descriptor_limit.hpp"
#include "base/instance.hpp"
#include "daemon/daemon_main.hpp"
#include "daemon/process_exit.hpp"
#include "ipc/frame_bytes.hpp"
#include "logging/crash_handler.hpp"

int main(int argc, char** argv) {
  // The bridge reports its crashes under a name of its own: it is a
  // different life of the same program.
  const bool bridge = argc > 1 && std::string_view(argv[1]) == "bridge";
  marlinth::logging::install_crash_handler(bridge ? "marlinthd-bridge" : "marlinthd",
                                           marlinth::base::valid_instance_from_environment());
  // A peer that vanishes mid-write must cost one failed write, never the process.
  std::signal(SIGPIPE, SIG_IGN);
  marlinth::ipc::map_large_heap_blocks();
  marlinth::base::raise_descriptor_limit();
  std::vector<std::string_view> args(argv + 1, argv + argc);
  // Threads may still block in reads and waits: end without running destructors.
  marlinth::daemon::end_process(marlinth::daemon::daemon_main(args));
}
