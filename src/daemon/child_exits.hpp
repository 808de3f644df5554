#pragma once
// Waiting for the coordinator's children to end, all on one thread: each
// watched child has a process descriptor in one poll set, beside an event
// descriptor that wakes the poll when a child is added. When a child ends it
// is reaped there and its callback runs on that thread. So the coordinator
// keeps the same few threads however many sessions it has started.
//
// Where a child cannot get a process descriptor (a kernel without them, or
// no descriptors left), it gets a waiting thread of its own instead, so no
// finished process is ever left behind either way.
//
// The thread starts with the first watch and lives as long as the process;
// the callbacks must be short, since exits are reported one after another.

#include <sys/types.h>

#include <functional>
#include <memory>

namespace marlinth::daemon {

// Runs after the child has ended and been reaped, with its wait status.
using OnChildExit = std::move_only_function<void(int status)>;

class ChildExits {
 public:
  ChildExits();
  ~ChildExits();
  ChildExits(const ChildExits&) = delete;
  ChildExits& operator=(const ChildExits&) = delete;

  // Waits for `pid`, a child of this process that nothing else reaps.
  void watch(pid_t pid, OnChildExit on_exit);

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace marlinth::daemon
