/*
 * Runs a program and gathers its standard output in one loop that watches the pipe, the exit and
 * the deadline together. The loop goes on until the pipe is finished and a status is known, in
 * whichever order they come. An exit seen first leads to a last drain of the pipe; an end of
 * output seen first leaves only the exit to wait for. A deadline or a poll failure kills and reaps
 * the child before returning, so no path leaves it behind.
 */
#include "shells/child_output.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "base/unique_fd.hpp"
#include "shells/child_control.hpp"

namespace marlinth::shells {
namespace {

using detail::ChildStream;
using detail::exit_watch;
using detail::kill_and_reap;
using detail::reaped;
using Clock = std::chrono::steady_clock;

// Keeps the first max_bytes of what it reads and drops the rest. With a limit of 20000, a full
// first chunk of 16384 leaves room for 3616 bytes of the next, and later chunks add nothing.
class OutputCollector {
 public:
  explicit OutputCollector(size_t max_bytes) : max_bytes_(max_bytes) {}

  // False at the end of the output or on a read error.
  bool read_from(int fd) {
    char chunk[16 * 1024];
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    // An interrupted read or an empty non-blocking pipe is not the end, so the caller may try
    // again.
    if (got < 0) return errno == EINTR || errno == EAGAIN;
    if (got == 0) return false;
    size_t room = max_bytes_ - std::min(max_bytes_, text_.size());
    text_.append(chunk, std::min(room, static_cast<size_t>(got)));
    return true;
  }
  std::string take() { return std::move(text_); }

 private:
  size_t max_bytes_;
  std::string text_;
};

}  // namespace

std::optional<ChildOutput> run_for_output(std::string_view program,
                                          std::span<const std::string> args, OutputLimits limits) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  base::UniqueFd reading(ends[0]);
  base::UniqueFd writing(ends[1]);
  auto pid = detail::start_child(
      program, args,
      {ChildStream::null(), ChildStream::descriptor(writing.get()), ChildStream::null(),
       detail::ChildSetup::Group::Own, detail::ChildSetup::Messages::Untranslated});
  // Our copy of the write end must go, or the pipe would never report its end while we hold it.
  writing.reset();
  if (!pid) return std::nullopt;

  const auto deadline = Clock::now() + limits.deadline;
  base::UniqueFd exit_fd = exit_watch(*pid);
  OutputCollector output(limits.max_bytes);
  std::optional<int> status;
  bool open = true;
  // Once the child has ended, its output is drained without waiting: a
  // grandchild that keeps the pipe open must not hold us to the deadline.
  while (open || !status) {
    if (!status) status = reaped(*pid);
    if (status && open) {
      ::fcntl(reading.get(), F_SETFL, O_NONBLOCK);
      // An empty pipe also makes read_from return true, so the poll with no wait is what ends the
      // drain when another process still holds the write end.
      while (output.read_from(reading.get())) {
        pollfd ready{reading.get(), POLLIN, 0};
        if (::poll(&ready, 1, 0) <= 0) break;
      }
      open = false;
      continue;
    }
    if (status) break;
    // Rounded down to whole milliseconds, so less than one left counts as passed.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The status is still unknown here, so the child is not reaped yet and its id is valid to
    // kill. What was read so far is returned.
    if (left.count() <= 0) {
      kill_and_reap(*pid);
      ChildOutput out;
      out.output = output.take();
      out.timed_out = true;
      return out;
    }
    pollfd fds[2];
    nfds_t count = 0;
    // While open, the pipe takes slot 0, and the revents check below relies on that; once closed,
    // slot 0 may hold the exit descriptor.
    if (open) fds[count++] = {reading.get(), POLLIN, 0};
    if (exit_fd) fds[count++] = {exit_fd.get(), POLLIN, 0};
    // Without a pidfd and with the pipe closed, look for the exit often.
    int timeout = count == 0 || !exit_fd ? std::min<int>(static_cast<int>(left.count()), 5)
                                         : static_cast<int>(left.count());
    if (count == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(timeout));
      continue;
    }
    int ready = ::poll(fds, count, timeout);
    if (ready < 0 && errno != EINTR) {
      kill_and_reap(*pid);
      return std::nullopt;
    }
    if (ready > 0 && open && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
      open = output.read_from(reading.get());
  }
  ChildOutput out;
  out.output = output.take();
  // A status of -1 from a failed reap, a death by signal and a nonzero exit code all count as not
  // zero.
  out.exited_zero = *status >= 0 && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  return out;
}

}  // namespace marlinth::shells
