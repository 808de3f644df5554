#pragma once
// Running programs and reading crash folders, for the crash-report tests.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/text_files.hpp"

namespace marlinth::logging::testing {

namespace fs = std::filesystem;

// Far above what a crash takes, even under the sanitizers on a busy machine.
inline constexpr auto kProgramDeadline = std::chrono::seconds(120);

// Crash-report tests need the program's own SIGSEGV/SIGBUS/SIGFPE handling:
// without these options AddressSanitizer's handlers answer those signals
// instead of the previous (default) action our handler hands them back to.
inline constexpr const char* kAsanOptions =
    "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:allow_user_segv_handler=1";

using test_support::read_file;
using TempDir = test_support::TempFolder;

// The regular files in `folder`, by name.
inline std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

struct Finished {
  int status = 0;  // as waitpid gives it
  std::string out;
  std::string err;

  bool exited_with(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
  bool killed_by(int signal) const { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }
};

// A started program with its standard output and error on pipes.
class Process {
 public:
  // `env` is the whole environment apart from PATH and the sanitizer options.
  Process(const fs::path& program, const std::vector<std::string>& args,
          const std::map<std::string, std::string>& env, const fs::path& cwd = {}) {
    int out[2], err[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<std::string> env_text{"PATH=/usr/bin:/bin", kAsanOptions};
    for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (auto& arg : argv_text) argv.push_back(arg.data());
    for (auto& var : env_text) envp.push_back(var.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    int spawned =
        ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    EXPECT_EQ(spawned, 0) << program;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
    deadline_ = std::chrono::steady_clock::now() + kProgramDeadline;
  }

  ~Process() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
  }

  pid_t pid() const { return pid_; }

  // Reads standard output until it holds `text`; false at the deadline or end.
  bool wait_for_output(std::string_view text) {
    while (finished_.out.find(text) == std::string::npos)
      if (!read_some()) return false;
    return true;
  }

  // Reads both pipes to their end and reaps the program.
  Finished finish() {
    while (read_some()) {
    }
    if (out_ >= 0 || err_ >= 0) {
      ADD_FAILURE() << "the program did not end in time";
      ::kill(pid_, SIGKILL);
    }
    ::waitpid(pid_, &finished_.status, 0);
    pid_ = -1;
    return finished_;
  }

 private:
  // False when both pipes ended or the deadline passed.
  bool read_some() {
    std::vector<pollfd> fds;
    if (out_ >= 0) fds.push_back({out_, POLLIN, 0});
    if (err_ >= 0) fds.push_back({err_, POLLIN, 0});
    if (fds.empty()) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline_ - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) <= 0) return false;
    for (const pollfd& polled : fds) {
      if (polled.revents == 0) continue;
      char buffer[4096];
      ssize_t n = ::read(polled.fd, buffer, sizeof buffer);
      int& fd = polled.fd == out_ ? out_ : err_;
      std::string& sink = polled.fd == out_ ? finished_.out : finished_.err;
      if (n > 0) {
        sink.append(buffer, static_cast<size_t>(n));
      } else {
        ::close(fd);
        fd = -1;
      }
    }
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::chrono::steady_clock::time_point deadline_;
  Finished finished_;
};

inline Finished run(const fs::path& program, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env, const fs::path& cwd = {}) {
  return Process(program, args, env, cwd).finish();
}

}  // namespace marlinth::logging::testing
