#pragma once
// An interactive bash in a real pty, for tests of what a person at a
// terminal sees: keys typed on the primary side, everything the terminal
// shows collected from it, and a look at the programs bash is running. The
// shell is killed and reaped when the object goes.

#include <sys/types.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "session/pty.hpp"

namespace marlinth::cli::testing {

class PtyShell {
 public:
  PtyShell();
  ~PtyShell();
  PtyShell(const PtyShell&) = delete;
  PtyShell& operator=(const PtyShell&) = delete;

  void type(std::string_view keys);
  // Everything the terminal has shown so far.
  const std::string& seen() const { return seen_; }
  ::testing::AssertionResult wait_for_text(std::string_view text);
  // A program bash started that runs `program` (a path), if one is running.
  std::optional<pid_t> child_running(const std::string& program) const;
  // Waits until bash runs nothing any more (and has reaped what it ran).
  ::testing::AssertionResult wait_for_no_child() const;

 private:
  void read_shown();

  std::optional<session::StartedProgram> shell_;
  std::string seen_;
};

}  // namespace marlinth::cli::testing
