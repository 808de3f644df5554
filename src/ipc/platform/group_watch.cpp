#include "ipc/platform/group_watch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

namespace marlinth::ipc {
namespace {

// The byte that dismisses a watcher; the end of the pipe without it means
// its owner is gone.
constexpr char kDismissed = 'd';

// Runs in the forked watcher: no allocation, no lock, nothing but system
// calls, then _exit.
[[noreturn]] void watch_group(pid_t group, int lifeline) {
  (void)::setsid();
  if (lifeline > 0) (void)::close_range(0, static_cast<unsigned>(lifeline) - 1, 0);
  (void)::close_range(static_cast<unsigned>(lifeline) + 1, UINT_MAX, 0);
  char said = 0;
  ssize_t got = 0;
  do {
    got = ::read(lifeline, &said, 1);
  } while (got < 0 && errno == EINTR);
  if (got != 1 || said != kDismissed) (void)::kill(-group, SIGKILL);
  ::_exit(0);
}

}  // namespace

std::expected<GroupWatch, IoError> GroupWatch::start(pid_t group) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(IoError::os(errno));
  base::UniqueFd reading(ends[0]);
  base::UniqueFd writing(ends[1]);
  const pid_t watcher = ::fork();
  if (watcher < 0) return std::unexpected(IoError::os(errno));
  if (watcher == 0) watch_group(group, reading.get());
  return GroupWatch(watcher, std::move(writing));
}

GroupWatch::GroupWatch(GroupWatch&& other) noexcept
    : watcher_(std::exchange(other.watcher_, -1)), lifeline_(std::move(other.lifeline_)) {}

GroupWatch::~GroupWatch() {
  if (watcher_ < 0) return;
  dismiss();
  int status = 0;
  while (::waitpid(watcher_, &status, 0) < 0 && errno == EINTR) {
  }
}

void GroupWatch::dismiss() {
  if (!lifeline_) return;
  ssize_t put = 0;
  do {
    put = ::write(lifeline_.get(), &kDismissed, 1);
  } while (put < 0 && errno == EINTR);
  lifeline_.reset();
}

}  // namespace marlinth::ipc
