#include "daemon/child_exits.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "base/unique_fd.hpp"
#include "daemon/child_output.hpp"
#include "ipc/platform/spawn.hpp"
#include "logging/panic.hpp"

namespace marlinth::daemon {

struct WatchedChild {
  pid_t pid = -1;
  base::UniqueFd process;  // readable once the child has ended
  OnChildExit on_exit;
};

struct ChildExits::Shared {
  std::mutex mutex;
  std::vector<WatchedChild> added;  // handed over to the waiting thread
  base::UniqueFd wake;              // an event descriptor; valid once the thread runs
  bool stopping = false;
};

namespace {

// Reaps `pid` when it has ended: its wait status, or none while it runs.
std::optional<int> reap_if_ended(pid_t pid) {
  int status = 0;
  for (;;) {
    const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    if (reaped == pid) return status;
    if (reaped == 0) return std::nullopt;
    if (errno == EINTR) continue;
    // Someone else reaped it, which only a fault here could do: it has ended
    // all the same, and saying so keeps its record from staying forever.
    return 0;
  }
}

int reap_blocking(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 0;
  }
  return status;
}

// Takes what `watch` added since the last turn; false once the owner is gone.
bool take_added(ChildExits::Shared& shared, std::vector<WatchedChild>& watched) {
  const std::lock_guard lock(shared.mutex);
  if (shared.stopping) return false;
  for (auto& child : shared.added) watched.push_back(std::move(child));
  shared.added.clear();
  return true;
}

void drain_wake(int wake) {
  uint64_t count = 0;
  while (::read(wake, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

void wait_for_exits(const std::shared_ptr<ChildExits::Shared>& shared) {
  std::vector<WatchedChild> watched;
  std::vector<pollfd> polled;
  while (take_added(*shared, watched)) {
    polled.assign(1, pollfd{shared->wake.get(), POLLIN, 0});
    for (const auto& child : watched) polled.push_back(pollfd{child.process.get(), POLLIN, 0});
    // No deadline: this thread's whole work is to wait, for as long as the
    // coordinator runs; a new child or the owner's end wakes it.
    if (::poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == ENOMEM) continue;
      logging::panic("waiting for the coordinator's children failed");
    }
    if (polled[0].revents != 0) drain_wake(shared->wake.get());
    // Walk backwards so erasing keeps the remaining pairs of child and entry.
    for (size_t i = watched.size(); i-- > 0;) {
      if (polled[i + 1].revents == 0) continue;
      const auto status = reap_if_ended(watched[i].pid);
      if (!status) continue;
      OnChildExit on_exit = std::move(watched[i].on_exit);
      watched.erase(watched.begin() + static_cast<std::ptrdiff_t>(i));
      on_exit(*status);
    }
  }
}

// Starts the shared waiting thread; false when no event descriptor is left.
bool start_waiting(const std::shared_ptr<ChildExits::Shared>& shared) {
  shared->wake = base::UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!shared->wake) return false;
  start_detached("child-exits", [shared] { wait_for_exits(shared); });
  return true;
}

void wake_up(const ChildExits::Shared& shared) {
  const uint64_t one = 1;
  while (::write(shared.wake.get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

}  // namespace

ChildExits::ChildExits() : shared_(std::make_shared<Shared>()) {}

ChildExits::~ChildExits() {
  const std::lock_guard lock(shared_->mutex);
  shared_->stopping = true;
  if (shared_->wake) wake_up(*shared_);
}

void ChildExits::watch(pid_t pid, OnChildExit on_exit) {
  base::UniqueFd process = ipc::open_process_descriptor(pid);
  {
    const std::lock_guard lock(shared_->mutex);
    if (process && (shared_->wake || start_waiting(shared_))) {
      shared_->added.push_back(WatchedChild{pid, std::move(process), std::move(on_exit)});
      wake_up(*shared_);
      return;
    }
  }
  start_detached("child-waiter",
                 [pid, on_exit = std::move(on_exit)]() mutable { on_exit(reap_blocking(pid)); });
}

}  // namespace marlinth::daemon
