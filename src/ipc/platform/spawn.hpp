#pragma once
// Starting the system's own programs (session hosts, a coordinator) detached:
// the child becomes the leader of a new session and process group with no
// controlling terminal, so it outlives a hang-up of the starter's terminal and
// signals sent to the starter's group. It gets the default disposition of
// SIGPIPE back. The start never waits for the child.
//
// The bundle form exists for hosts that live inside an application bundle; on
// Linux it starts the child the same way and differs only in its handle.

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/unique_fd.hpp"
#include "ipc/io_error.hpp"

namespace marlinth::ipc {

enum class Stdio { Inherit, Null, Pipe };

struct Command {
  std::string program;            // a path, or a name looked up in PATH
  std::vector<std::string> args;  // without the program name
  std::vector<std::pair<std::string, std::string>> env_set;
  std::vector<std::string> env_remove;
  Stdio stdin_mode = Stdio::Inherit;
  Stdio stdout_mode = Stdio::Inherit;
  Stdio stderr_mode = Stdio::Inherit;
};

struct Child {
  pid_t pid = -1;
  base::UniqueFd stdin_pipe;   // our writing end, when asked for
  base::UniqueFd stdout_pipe;  // our reading ends, when asked for
  base::UniqueFd stderr_pipe;
};

struct BundleChild {
  Child child;
};

[[nodiscard]] std::expected<Child, IoError> spawn_helper(const Command& command);
[[nodiscard]] std::expected<BundleChild, IoError> spawn_bundle_helper(const Command& command);

[[nodiscard]] std::expected<void, IoError> kill_child(const Child& child);
// Waits for the child to end and reaps it; gives its wait status.
[[nodiscard]] std::expected<int, IoError> wait_child(Child& child);

// A process descriptor for `pid` (close-on-exec): it polls readable once the
// process has ended, and a signal sent through it reaches that very process.
// None where the kernel has none, or the process is gone.
[[nodiscard]] base::UniqueFd open_process_descriptor(pid_t pid);

[[nodiscard]] std::expected<void, IoError> kill_bundle_helper(const BundleChild& child);
// Closes the child's standard input, waits for it and reaps it.
[[nodiscard]] std::expected<void, IoError> wait_bundle_helper(BundleChild& child);

}  // namespace marlinth::ipc
