#pragma once
// Ending a child's process group together with this process. A helper
// started in a session of its own (spawn_helper) is out of reach of the
// signals that end us, and when we are killed nothing of ours runs to end
// it: it would go on, with whatever it started, for nobody.
//
// A watcher, forked for the purpose, waits on a pipe whose writing end only
// we hold. However we end, the kernel closes that end, and the watcher then
// kills the watched group. Once we are done with the child we dismiss the
// watcher, and it leaves without touching the group.
//
// The watcher leads a session of its own, so an interrupt typed at our
// terminal, which ends us, does not end it too. It keeps no descriptor but
// its end of the pipe, so it holds nothing of ours open, and it only makes
// async-signal-safe calls, since the process it is forked from may run
// other threads.

#include <sys/types.h>

#include <expected>

#include "base/unique_fd.hpp"
#include "ipc/io_error.hpp"

namespace marlinth::ipc {

class GroupWatch {
 public:
  // Watches process group `group`. Start it before the group's leader can
  // be reaped (while its id cannot name another group), and dismiss it
  // before reaping the leader.
  [[nodiscard]] static std::expected<GroupWatch, IoError> start(pid_t group);

  GroupWatch(GroupWatch&& other) noexcept;
  GroupWatch& operator=(GroupWatch&&) = delete;
  GroupWatch(const GroupWatch&) = delete;
  GroupWatch& operator=(const GroupWatch&) = delete;
  // Dismisses the watcher (when not yet done) and reaps it.
  ~GroupWatch();

  // Tells the watcher to leave the group alone and go.
  void dismiss();

 private:
  GroupWatch(pid_t watcher, base::UniqueFd lifeline)
      : watcher_(watcher), lifeline_(std::move(lifeline)) {}

  pid_t watcher_ = -1;
  base::UniqueFd lifeline_;  // our writing end
};

}  // namespace marlinth::ipc
