/*
 * Starts outside programs with posix_spawn and follows them by process id until they are reaped. A
 * start first turns the caller's setup into file actions and attributes, then builds the argument
 * and environment arrays, then spawns. Afterwards the caller owns the child: it may wait on the
 * exit descriptor, asks for the status without blocking, or kills and reaps. Once a status has
 * been returned the id is free for reuse by the system, so it must not be passed to these
 * functions again.
 */
#include "shells/child_control.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

extern char** environ;

namespace marlinth::shells::detail {

namespace {

// Owns the two posix_spawn objects for one start, so that every return path destroys them. Copying
// is off because a copy would destroy the same objects twice.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  bool prepare(const ChildSetup& setup) {
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t none;
    sigemptyset(&none);
    // Attribute values take effect only when their flag is set, so the flags must name each one
    // filled in here.
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (setup.group == ChildSetup::Group::Own) {
      flags |= POSIX_SPAWN_SETPGROUP;
      // Group 0 makes the child the leader of a new group whose id is its own pid, which is what
      // kill_and_reap later tests for.
      if (::posix_spawnattr_setpgroup(&attributes_, 0) != 0) return false;
    }
    return stream(setup.input, 0) && stream(setup.output, 1) && stream(setup.error, 2) &&
           ::posix_spawnattr_setsigdefault(&attributes_, &defaults) == 0 &&
           ::posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
           ::posix_spawnattr_setflags(&attributes_, flags) == 0;
  }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  bool stream(const ChildStream& given, int target) {
    switch (given.kind) {
      case ChildStream::Kind::Null:
        return ::posix_spawn_file_actions_addopen(&actions_, target, "/dev/null",
                                                  target == 0 ? O_RDONLY : O_WRONLY, 0) == 0;
      case ChildStream::Kind::Inherit:
        return true;
      case ChildStream::Kind::Descriptor:
        // The duplicate made in the child loses close-on-exec, so a pipe end opened with O_CLOEXEC
        // survives the exec only as the standard stream.
        return ::posix_spawn_file_actions_adddup2(&actions_, given.fd, target) == 0;
    }
    return false;
  }

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// Ours, or ours with LC_ALL=C in place of any LC_ALL: it outranks LANG and
// every other LC_ variable, and GNU's LANGUAGE is ignored in the C locale.
std::vector<char*> child_environment(ChildSetup::Messages messages) {
  // Static because the returned array holds only pointers, which must stay valid until the spawn;
  // the other entries point into environ itself.
  static char c_locale[] = "LC_ALL=C";
  std::vector<char*> out;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (messages == ChildSetup::Messages::Untranslated &&
        std::string_view(*entry).starts_with("LC_ALL="))
      continue;
    out.push_back(*entry);
  }
  if (messages == ChildSetup::Messages::Untranslated) out.push_back(c_locale);
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::optional<pid_t> start_child(std::string_view program, std::span<const std::string> args,
                                 const ChildSetup& setup) {
  SpawnSetup spawn_setup;
  if (!spawn_setup.prepare(setup)) return std::nullopt;
  std::string path(program);
  std::vector<char*> argv;
  argv.push_back(path.data());
  // The argument array needs writable, null-terminated strings, so the arguments are copied first.
  // The vector must not grow once pointers into it are taken.
  std::vector<std::string> owned(args.begin(), args.end());
  for (auto& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> environment = child_environment(setup.messages);
  pid_t pid = -1;
  const bool by_name = path.find('/') == std::string::npos;
  int rc = by_name ? ::posix_spawnp(&pid, path.c_str(), spawn_setup.actions(),
                                    spawn_setup.attributes(), argv.data(), environment.data())
                   : ::posix_spawn(&pid, path.c_str(), spawn_setup.actions(),
                                   spawn_setup.attributes(), argv.data(), environment.data());
  if (rc != 0) {
    // The spawn functions return their error instead of setting errno, so it is stored where
    // callers look for it.
    errno = rc;
    return std::nullopt;
  }
  return pid;
}

base::UniqueFd exit_watch(pid_t pid) {
#ifdef SYS_pidfd_open
  // Works for a child that has already ended too, as long as it is not reaped: the descriptor is
  // then readable at once.
  return base::UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  (void)pid;
  return {};
#endif
}

std::optional<int> reaped(pid_t pid) {
  int status = 0;
  pid_t got = 0;
  do {
    got = ::waitpid(pid, &status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  // With WNOHANG, 0 means the child exists but has not ended, which differs from the -1 of a
  // failed wait.
  if (got == 0) return std::nullopt;
  return got == pid ? status : -1;
}

// Blocks until the child is gone, which SIGKILL makes short. The child must not have been reaped
// before, or the id could belong to another process.
void kill_and_reap(pid_t pid) {
  // Only a child that leads its own group is killed with its group: one that
  // shares ours must not take us along.
  if (::getpgid(pid) == pid) ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace marlinth::shells::detail
