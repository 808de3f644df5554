/*
 * Starts a child process through posix_spawn and later signals, reaps or watches it by its process
 * ID. spawn_helper prepares the standard streams, then the signal attributes, then the environment
 * and argument arrays, and hands them all to one spawn call. The caller gets the process ID and
 * its own pipe ends in a Child, which does not reap the process when it is destroyed, so
 * wait_child has to be called for that. The bundle functions wrap or unwrap the same Child and go
 * through the same code.
 */
#include "ipc/platform/spawn.hpp"
#include "ipc/expected_map.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

extern char** environ;

namespace marlinth::ipc {

namespace {

// posix_spawn's attribute and file-action objects, released on every path.
struct SpawnSetup {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Drops each inherited entry whose name is removed or set, then appends the set ones. With TERM=a
// inherited and TERM set to b, the child gets only TERM=b. A name in both lists ends up set,
// because env_set is appended last without a look at env_remove.
std::vector<std::string> child_environment(const Command& command) {
  std::vector<std::string> env;
  // An entry without "=" counts as a name as a whole: find gives npos, and substr then takes
  // everything.
  const auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  const auto replaced = [&](std::string_view name) {
    return std::any_of(command.env_remove.begin(), command.env_remove.end(),
                       [&](const auto& n) { return n == name; }) ||
           std::any_of(command.env_set.begin(), command.env_set.end(),
                       [&](const auto& p) { return p.first == name; });
  };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!replaced(name_of(*entry))) env.emplace_back(*entry);
  }
  for (const auto& [name, value] : command.env_set) env.push_back(name + "=" + value);
  return env;
}

// Standard streams that are not pipes: inherited, or the null device.
void setup_plain_stream(SpawnSetup& setup, Stdio mode, int target) {
  // Inherit needs no action, since a spawned child keeps the parent's descriptor. Pipe is handled
  // by the caller and does not get here.
  if (mode != Stdio::Null) return;
  posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null",
                                   target == 0 ? O_RDONLY : O_WRONLY, 0);
}

}  // namespace

std::expected<Child, IoError> spawn_helper(const Command& command) {
  SpawnSetup setup;
  // The far ends of the pipes: open until the child has its copies.
  std::vector<base::UniqueFd> far_ends;
  Child child;
  const auto stream = [&](Stdio mode, int target,
                          base::UniqueFd& ours) -> std::expected<void, IoError> {
    if (mode != Stdio::Pipe) {
      setup_plain_stream(setup, mode, target);
      return {};
    }
    int ends[2];
    // Close-on-exec keeps both original ends out of the child; the dup2 copy below does not carry
    // the flag. Otherwise the child would hold a writing end of its own input pipe and never see
    // it end.
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(IoError::os(errno));
    const bool child_reads = target == 0;
    // ends[0] reads and ends[1] writes. For target 0 we keep ends[1] to write; for 1 and 2 we keep
    // ends[0] to read.
    ours.reset(child_reads ? ends[1] : ends[0]);
    far_ends.emplace_back(child_reads ? ends[0] : ends[1]);
    // Only recorded here and carried out during the spawn, so the descriptor must stay open until
    // then. far_ends closes it on return, which lets our reading ends see the end of the output
    // once the child's side has closed.
    posix_spawn_file_actions_adddup2(&setup.actions, far_ends.back().get(), target);
    return {};
  };
  if (auto r = stream(command.stdin_mode, 0, child.stdin_pipe); !r)
    return std::unexpected(r.error());
  if (auto r = stream(command.stdout_mode, 1, child.stdout_pipe); !r)
    return std::unexpected(r.error());
  if (auto r = stream(command.stderr_mode, 2, child.stderr_pipe); !r)
    return std::unexpected(r.error());

  // Ignored signals and the signal mask pass through exec, so both are reset for the child. The
  // two sets count only because of the matching flags below.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setflags(&setup.attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> env = child_environment(command);
  std::vector<char*> envp;
  // envp and argv point into the strings, so env, program and args_storage must stay alive and
  // unchanged until the spawn call returns.
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = command.program;
  std::vector<std::string> args_storage = command.args;
  std::vector<char*> argv{program.data()};
  for (auto& arg : args_storage) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const bool search = program.find('/') == std::string::npos;
  const int error = search ? posix_spawnp(&child.pid, program.c_str(), &setup.actions,
                                          &setup.attributes, argv.data(), envp.data())
                           : posix_spawn(&child.pid, program.c_str(), &setup.actions,
                                         &setup.attributes, argv.data(), envp.data());
  // posix_spawn returns the error number instead of setting errno. The pipe ends opened so far are
  // closed on this return.
  if (error != 0) return std::unexpected(IoError::os(error));
  return child;
}

std::expected<BundleChild, IoError> spawn_bundle_helper(const Command& command) {
  return map_value(spawn_helper(command),
                   [](Child child) { return BundleChild{std::move(child)}; });
}

std::expected<void, IoError> kill_child(const Child& child) {
  // The child must be started and not yet reaped: after wait_child the kernel may give its number
  // to another process.
  if (::kill(child.pid, SIGKILL) != 0) return std::unexpected(IoError::os(errno));
  return {};
}

std::expected<int, IoError> wait_child(Child& child) {
  int status = 0;
  // A signal handler can interrupt the wait, which is then repeated. The result is the raw wait
  // status, not the exit code: exit code 3 arrives as 768.
  while (::waitpid(child.pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(IoError::os(errno));
  }
  return status;
}

base::UniqueFd open_process_descriptor(pid_t pid) {
  // Called through syscall(2): the C library's declaration lacks C linkage in
  // some versions. The kernel always sets close-on-exec on it.
  return base::UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

std::expected<void, IoError> kill_bundle_helper(const BundleChild& child) {
  return kill_child(child.child);
}

std::expected<void, IoError> wait_bundle_helper(BundleChild& child) {
  // Must come before the wait: a child that reads its input to the end would otherwise not finish,
  // and the wait would block.
  child.child.stdin_pipe.reset();
  // The wait status is dropped, so a child that ended with an error still counts as success here.
  return map_value(wait_child(child.child), [](int) {});
}

}  // namespace marlinth::ipc
