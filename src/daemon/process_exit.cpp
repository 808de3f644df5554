#include "daemon/process_exit.hpp"

#include <unistd.h>

#include <cstdio>

namespace marlinth::daemon {

void end_process(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

}  // namespace marlinth::daemon
