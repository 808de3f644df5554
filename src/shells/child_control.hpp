#pragma once
// Starting an outside program and waiting for it under a deadline, shared by
// the runners of outside programs (child_output.hpp, fed_program.hpp).
//
// The child gets the default SIGPIPE disposition and an empty signal mask.
// Each standard stream is the null device, inherited, or a descriptor of
// ours (dup'ed onto it in the child).

#include <sys/types.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/unique_fd.hpp"

namespace marlinth::shells::detail {

// A stream the child gets: the null device, ours, or this descriptor.
struct ChildStream {
  enum class Kind { Null, Inherit, Descriptor } kind = Kind::Null;
  int fd = -1;

  static ChildStream null() { return {}; }
  static ChildStream inherit() { return {Kind::Inherit, -1}; }
  static ChildStream descriptor(int fd) { return {Kind::Descriptor, fd}; }
};

struct ChildSetup {
  ChildStream input;
  ChildStream output;
  ChildStream error;
  // A group of its own lets a deadline kill what the program started too; a
  // program that may ask the user on the terminal (ssh) must stay in ours.
  enum class Group { Own, Ours } group = Group::Own;
  // Output a program reads must not come translated into the user's
  // language, so such a child runs in the C locale (LC_ALL=C).
  enum class Messages { AsTheUserReads, Untranslated } messages = Messages::AsTheUserReads;
};

// The started child's id; none when it could not be started (errno then
// tells why). A program without "/" is looked up on this process's PATH.
std::optional<pid_t> start_child(std::string_view program, std::span<const std::string> args,
                                 const ChildSetup& setup);

// A descriptor that becomes readable when the child ends, so one poll waits
// for output and exit together; none where the kernel has no pidfd (then the
// exit is looked for between reads).
base::UniqueFd exit_watch(pid_t pid);

// The child's wait status once it has ended (-1 when it cannot be reaped);
// none while it runs.
std::optional<int> reaped(pid_t pid);

// Kills the child and its process group, when it leads one, and reaps it.
void kill_and_reap(pid_t pid);

}  // namespace marlinth::shells::detail
