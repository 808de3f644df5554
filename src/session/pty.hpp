#pragma once
// The program in a pseudo-terminal: opening the pair, starting the program
// with the secondary side as its controlling terminal, and the small
// questions and signals the session needs while it runs.
//
// Ownership: the `ProgramHandle` owns the primary descriptor; the reader and
// writer descriptors of `StartedProgram` are duplicates of it, each to be
// owned by one I/O thread. The secondary side is held only by the program
// (and what it starts), so reads from the primary side end with EIO once the
// last of them closes it. A program is reaped exactly once, by
// `wait_program` or `try_wait_program`, which keep its `ProgramExit`.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/term_size.hpp"
#include "base/unique_fd.hpp"
#include "session/program_command.hpp"

namespace marlinth::session {

enum class PtyError {
  Unsupported,
  Open,
  Spawn,
};
std::string_view describe(PtyError error);

// The system's window-size record, in cells and pixels.
struct WindowSize {
  uint16_t rows = 0;
  uint16_t cols = 0;
  uint16_t pixel_width = 0;
  uint16_t pixel_height = 0;

  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// The pty's size for a terminal size: pixels are cell size times cells,
// limited to 65535.
WindowSize window_size_for(const base::TermSize& size);

struct ProgramExit {
  bool exited = false;  // it called exit; `code` holds the exit code
  uint8_t code = 0;
  bool signaled = false;  // a signal ended it; `signal` holds its number
  uint8_t signal = 0;

  friend bool operator==(const ProgramExit&, const ProgramExit&) = default;
};

// How long a hung-up program may take to end before it is killed.
inline constexpr std::chrono::seconds kHangUpGrace{3};

class ProgramHandle {
 public:
  ProgramHandle(pid_t pid, base::UniqueFd primary) : pid_(pid), primary_(std::move(primary)) {}
  ProgramHandle(ProgramHandle&&) noexcept = default;
  ProgramHandle& operator=(ProgramHandle&&) noexcept = default;

  pid_t pid() const { return pid_; }
  int primary() const { return primary_.get(); }
  // Set once the program has been reaped.
  const std::optional<ProgramExit>& exit() const { return exit_; }

 private:
  friend base::Result<ProgramExit> wait_program(ProgramHandle& handle);
  friend base::Result<std::optional<ProgramExit>> try_wait_program(ProgramHandle& handle);

  pid_t pid_;
  base::UniqueFd primary_;
  std::optional<ProgramExit> exit_;
};

struct StartedProgram {
  ProgramHandle handle;
  base::UniqueFd reader;
  base::UniqueFd writer;
};

// Opens a pty of `size` and starts the command in it. Errors are PtyError
// Open ("failed to open a pseudo-terminal") or a Spawn text naming the program;
// nothing stays open after a failure.
[[nodiscard]] base::Result<StartedProgram> spawn_in_pty(const ProgramCommand& command,
                                                        const WindowSize& size);

[[nodiscard]] base::Status set_pty_size(const ProgramHandle& handle, const WindowSize& size);

// SIGHUP to the program itself (not its group), then SIGCONT so that a
// stopped program sees it.
[[nodiscard]] base::Status hang_up(const ProgramHandle& handle);
// SIGKILL; nothing once the program has been reaped.
[[nodiscard]] base::Status kill_program(const ProgramHandle& handle);
// Blocks until the program ends and reaps it.
[[nodiscard]] base::Result<ProgramExit> wait_program(ProgramHandle& handle);
// Reaps the program when it has ended; none while it runs.
[[nodiscard]] base::Result<std::optional<ProgramExit>> try_wait_program(ProgramHandle& handle);
// Makes sure nothing is left running: kills and reaps a program still running.
void reap_program(ProgramHandle& handle);

struct ForegroundProcess {
  std::string name;
  pid_t group = 0;
};
std::optional<ForegroundProcess> foreground_process(const ProgramHandle& handle);
std::optional<std::vector<std::string>> process_command_line(pid_t pid);

// Whether a process named tmux has the pty's secondary side open. tmux's
// server reads and writes a control-mode client's terminal itself, and goes
// on doing so after that client died until it notices the loss.
bool tmux_holds_terminal(const ProgramHandle& handle);

// ECHO set and ECHOCTL clear: echoed control sequences come back as typed.
bool echoes_controls_raw(const ProgramHandle& handle);
// ICANON set and ECHO clear, as at a password prompt.
bool reads_secret(const ProgramHandle& handle);

}  // namespace marlinth::session
