// marlinth: the command-line client. The crash handler comes first, before
// anything else can fail; everything else is client_main's.

#include "base/instance.hpp"
#include "cli/client_main.hpp"
#include "logging/crash_handler.hpp"

int main(int argc, char** argv) {
  marlinth::logging::install_crash_handler("cli",
                                           marlinth::base::valid_instance_from_environment());
  return marlinth::cli::client_main(argc, argv);
}
