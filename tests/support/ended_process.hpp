#pragma once
// The id of a process that has ended, for tests of what is left behind by a
// program that was killed: a child that exits at once and is reaped, so no
// process holds its id until the system hands the id out again, which takes
// a whole turn through the ids.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace marlinth::test_support {

// -1 when no child could be started.
inline pid_t ended_process_id() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  if (child < 0) return -1;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return child;
}

}  // namespace marlinth::test_support
