#pragma once
// A program the integration tests start and talk to: its standard output read
// line by line under deadlines, its standard error piped or left to the test's
// own, its exit status awaited with a deadline. A process still running when
// the object goes is killed and reaped, so a failed test leaves nothing behind.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/unique_fd.hpp"

namespace marlinth::test_support {

// Generous: the tests run under sanitizers on a loaded two-core machine.
inline constexpr std::chrono::seconds kChildPatience{60};

class ChildProcess {
 public:
  // Piped standard error must be read (read_stderr) if the program may write
  // much there; inherited, it shows in the test's output.
  enum class Stderr { Pipe, Inherit };
  // Standard input from nothing, or a pipe the test writes to.
  enum class Stdin { Null, Pipe };
  // Variables set for the program on top of the test's environment.
  using Env = std::vector<std::pair<std::string, std::string>>;

  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const Env& env = {}, Stderr stderr_mode = Stderr::Pipe,
               Stdin stdin_mode = Stdin::Null);
  ChildProcess(ChildProcess&&) = default;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // The next line of standard output without its line feed; none at its end
  // or when the deadline passes.
  std::optional<std::string> read_line(std::chrono::milliseconds patience = kChildPatience);
  // Writes to a piped standard input; false when the program's end is gone.
  bool write(std::string_view bytes);
  // Ends the program's standard input, or stops reading its output (its
  // next write fails).
  void close_stdin() { in_.reset(); }
  void close_stdout() { out_.reset(); }
  // All of standard error until the process closes it (empty when inherited).
  std::string read_stderr(std::chrono::milliseconds patience = kChildPatience);
  // The exit status (128 + the signal for a killed one); none when it is
  // still running at the deadline.
  std::optional<int> wait_exit(std::chrono::milliseconds patience = kChildPatience);

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  base::UniqueFd in_;
  base::UniqueFd out_;
  base::UniqueFd err_;
  std::string buffer_;
};

}  // namespace marlinth::test_support
