#pragma once
// Running a program only to read what it prints, under a deadline.
//
// The child gets the null device as standard input and error, a pipe as
// standard output, the default SIGPIPE disposition and a process group of its
// own, and runs in the C locale (LC_ALL=C): its output is read by a program,
// which a translation would leave unable to parse it (bash says "Version" in
// German). At the deadline the whole group is killed and reaped, so a program
// that hangs (or leaves a child holding the pipe) costs at most the deadline.
// At most `max_bytes` of output are kept; the rest is read and dropped, so a
// program that prints without end neither blocks nor fills our memory.

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace marlinth::shells {

struct OutputLimits {
  std::chrono::milliseconds deadline;
  size_t max_bytes;
};

struct ChildOutput {
  std::string output;        // raw bytes, at most max_bytes
  bool exited_zero = false;  // ended by itself with status 0
  bool timed_out = false;    // killed at the deadline
};

// None when the program could not be started (errno then tells why). A
// program without "/" is looked up on this process's PATH.
std::optional<ChildOutput> run_for_output(std::string_view program,
                                          std::span<const std::string> args, OutputLimits limits);

}  // namespace marlinth::shells
