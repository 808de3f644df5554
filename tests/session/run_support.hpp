/*
 * A run goes from a filtered copy of the caller's environment, through posix_spawn with both
 * output streams on pipes, to one poll loop that drains the two together, and then a wait that
 * reaps the child. Draining both matters: a child blocked on a full stderr pipe would never finish
 * its standard output. A failure to create the pipes or spawn gives an empty result with status
 * -1, the status a child ended by a signal also gets.
 */
#pragma once
// Runs the built session host as a child process and collects what it
// writes, with a deadline, for tests of the whole program.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pty_support.hpp"

extern char** environ;

namespace marlinth::session::testing {

// The literals are joined at compile time, so MARLINTH_BUILD_DIR must expand to a quoted string.
inline const char* session_program() {
  return MARLINTH_BUILD_DIR "/src/session/marlinth-session";
}

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when it did not exit normally
};

// Runs the host with `args` in a private HOME and XDG folders under `home`.
// `stop_after` ends the child (SIGTERM) once its standard output holds that
// many bytes, for commands that never end by themselves.
inline RunResult run_session_host(const std::vector<std::string>& args,
                                  const std::filesystem::path& home,
                                  std::optional<size_t> stop_after = std::nullopt) {
  int out_pipe[2], err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return {};
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return {};
  }
  // MARLINTH_SHELL_ENV is dropped without a new value; the other names are set again below.
  auto replaced = [](std::string_view entry) {
    for (std::string_view name : {"HOME=", "XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME=",
                                  "XDG_STATE_HOME=", "MARLINTH_INSTANCE=", "MARLINTH_SHELL_ENV="})
      if (entry.starts_with(name)) return true;
    return false;
  };
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e)
    if (!replaced(*e)) env_text.emplace_back(*e);
  for (std::string sub : {"run", "config", "state"})
    std::filesystem::create_directories(home / sub);
  env_text.push_back("HOME=" + home.string());
  env_text.push_back("XDG_RUNTIME_DIR=" + (home / "run").string());
  env_text.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
  env_text.push_back("XDG_STATE_HOME=" + (home / "state").string());
  env_text.push_back("MARLINTH_INSTANCE=test");
  // These pointers refer into env_text, program and arg_copy, so the strings must be complete
  // first and stay untouched until the spawn: growing a vector can move them.
  std::vector<char*> envp, argv;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = session_program();
  argv.push_back(program.data());
  std::vector<std::string> arg_copy = args;
  for (auto& a : arg_copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies on descriptors 1 and 2 survive exec, while O_CLOEXEC closes the original pipe ends
  // in the child.
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, home.c_str());
  pid_t pid = 0;
  int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  // After the spawn the parent gives up its own write ends too, or the reads below would never
  // reach end of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  RunResult result;
  if (spawned != 0) return result;

  auto deadline = std::chrono::steady_clock::now() + kPatience * 3;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  bool stopped = false;
  while (open_count > 0 && std::chrono::steady_clock::now() < deadline) {
    // The one-second timeout lets the deadline be checked even while the child is silent.
    if (::poll(fds, 2, 1000) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll skips negative descriptors, so the other stream can go on alone.
        fds[i].fd = -1;
        --open_count;
      }
    }
    // Reading continues after the signal, so the output can exceed the limit; a single read may
    // already add 65536 bytes.
    if (stop_after && !stopped && result.out.size() >= *stop_after) {
      ::kill(pid, SIGTERM);
      stopped = true;
    }
  }
  for (auto& fd : fds)
    if (fd.fd >= 0) ::close(fd.fd);
  if (open_count > 0) ::kill(pid, SIGKILL);  // ran past the deadline
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

}  // namespace marlinth::session::testing
