#pragma once
// Running a program that reads what we give it (tic compiling an entry, ssh
// carrying it to a remote tic): its standard input a pipe that gets `input`
// and is then closed, its standard error inherited so its messages and any
// password prompt reach the user, its standard output inherited or the null
// device. It stays in our process group, so ssh can still ask on the
// terminal.
//
// The wait has a deadline: when it passes, the program is killed and reaped
// and the run ends as TimedOut.

#include <chrono>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace marlinth::shells {

struct FedProgram {
  std::string_view program;  // a path, or a name looked up on PATH
  std::span<const std::string> args;
  // Written whole before the wait, so at most a pipe's buffer (64 KiB):
  // more would wait on the program without the deadline.
  std::string_view input;
  enum class Output { Inherit, Null } output = Output::Inherit;
  std::chrono::seconds deadline;
};

enum class FedEnd { Succeeded, Failed, TimedOut };

// Where a run could not go on, with the system's error number.
struct FedFailure {
  enum class Stage { Start, Write, Wait } stage;
  int errnum;
};

[[nodiscard]] std::expected<FedEnd, FedFailure> run_fed(const FedProgram& run);

}  // namespace marlinth::shells
