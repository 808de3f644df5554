#pragma once
// Helpers for tests that run real programs in real ptys: a private temporary
// folder, a reader of the program channel, and a look at the process table.

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "session/program_io.hpp"
#include "wait_for.hpp"

namespace marlinth::session::testing {

// Generous: these tests share a loaded CI machine and run under sanitizers.
inline constexpr std::chrono::seconds kPatience{60};

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "marlinth-pty-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Everything the program has written so far, and whether its output ended.
struct Collected {
  std::string text;
  std::vector<program_message::Output> pieces;
  bool ended = false;
  bool failed = false;
};

// Receives until `done` holds for what was collected, output ends, or the
// patience runs out. Keeps pieces only when asked (the 50 MB test does not).
inline void collect_until(ProgramReceiver& receiver, Collected& out,
                          const std::function<bool(const Collected&)>& done,
                          bool keep_pieces = false) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!out.ended && !out.failed && !done(out)) {
    auto message = receiver.receive_until(deadline);
    if (!message) return;
    if (auto* output = std::get_if<program_message::Output>(&*message)) {
      out.text += output->bytes;
      if (keep_pieces) out.pieces.push_back(std::move(*output));
    } else if (std::holds_alternative<program_message::End>(*message)) {
      out.ended = true;
    } else if (std::holds_alternative<program_message::Failed>(*message)) {
      out.failed = true;
    }
  }
}

inline bool contains(const Collected& c, std::string_view text) {
  return c.text.find(text) != std::string::npos;
}

// Processes whose session is `sid`: the program (a session leader) and
// everything it started that stayed in its session.
inline std::vector<pid_t> processes_in_session(pid_t sid) {
  std::vector<pid_t> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // Fields after the command (in parentheses): state ppid pgrp session ...
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    pid_t ppid = 0, pgrp = 0, session = 0;
    rest >> state >> ppid >> pgrp >> session;
    if (session == sid) out.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return out;
}

// Waits until the session `sid` holds no process at all (zombies count).
inline ::testing::AssertionResult session_gone(pid_t sid) {
  return test_support::wait_for(
      "every process of session " + std::to_string(sid) + " to go",
      [sid] { return processes_in_session(sid).empty(); }, kPatience,
      std::chrono::milliseconds(20));
}

inline char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return '?';
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

}  // namespace marlinth::session::testing
