#include "shells/fed_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "base/unique_fd.hpp"
#include "base/write_all.hpp"
#include "shells/child_control.hpp"

namespace marlinth::shells {
namespace {

using Clock = std::chrono::steady_clock;
using detail::ChildStream;

// Without a pidfd the exit is looked for this often.
constexpr std::chrono::milliseconds kExitCheck{5};

// The child's wait status, or none when the deadline passed first.
std::optional<int> wait_until(pid_t pid, Clock::time_point deadline) {
  base::UniqueFd exit_fd = detail::exit_watch(pid);
  while (true) {
    if (auto status = detail::reaped(pid)) return status;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    if (exit_fd) {
      pollfd ready{exit_fd.get(), POLLIN, 0};
      ::poll(&ready, 1, static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX)));
    } else {
      std::this_thread::sleep_for(std::min(left, kExitCheck));
    }
  }
}

}  // namespace

std::expected<FedEnd, FedFailure> run_fed(const FedProgram& run) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    return std::unexpected(FedFailure{FedFailure::Stage::Start, errno});
  base::UniqueFd reading(ends[0]);
  base::UniqueFd writing(ends[1]);
  const auto output =
      run.output == FedProgram::Output::Null ? ChildStream::null() : ChildStream::inherit();
  const auto pid = detail::start_child(run.program, run.args,
                                       {ChildStream::descriptor(reading.get()), output,
                                        ChildStream::inherit(), detail::ChildSetup::Group::Ours});
  if (!pid) return std::unexpected(FedFailure{FedFailure::Stage::Start, errno});
  reading.reset();
  const auto deadline = Clock::now() + run.deadline;

  // The input is far smaller than a pipe's buffer, so this write does not wait
  // on the program; one that has already ended makes it fail with EPIPE.
  if (!base::write_all(writing.get(), run.input)) {
    const int errnum = errno;
    detail::kill_and_reap(*pid);
    return std::unexpected(FedFailure{FedFailure::Stage::Write, errnum});
  }
  writing.reset();

  const auto status = wait_until(*pid, deadline);
  if (!status) {
    detail::kill_and_reap(*pid);
    return FedEnd::TimedOut;
  }
  if (*status < 0) return std::unexpected(FedFailure{FedFailure::Stage::Wait, ECHILD});
  return WIFEXITED(*status) && WEXITSTATUS(*status) == 0 ? FedEnd::Succeeded : FedEnd::Failed;
}

}  // namespace marlinth::shells
