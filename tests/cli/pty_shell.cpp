/*
 * Drives an interactive bash through a pty and watches it from both ends. Output is pulled only
 * while wait_for_text polls, and it piles up in seen_, which is never trimmed. What bash is
 * running is read from /proc instead, by looking for processes whose parent is the shell.
 */
#include "pty_shell.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "base/write_all.hpp"
#include "harness.hpp"
#include "wait_for.hpp"

namespace marlinth::cli::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::milliseconds kPause{20};

std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // A process can exit between the listing and this read; it is then simply left out.
    if (!std::getline(stat, line)) continue;
    // The command name sits in parentheses and may hold spaces or parentheses itself, so fields
    // are counted from the last one: "12 (a) b) S 7" leaves " S 7", giving state S and parent 7.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) out.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return out;
}

}  // namespace

PtyShell::PtyShell() {
  session::ProgramCommand command;
  command.program = "/bin/bash";
  command.args = {"--norc", "--noprofile", "-i"};
  session::set_env(command, "PS1", "$ ");
  session::set_env(command, "TERM", "xterm-256color");
  auto started = session::spawn_in_pty(command, {24, 80, 0, 0});
  if (!started) throw std::runtime_error("bash in a pty: " + started.error().chain());
  shell_.emplace(std::move(*started));
  if (!wait_for_text("$ ")) throw std::runtime_error("bash showed no prompt");
}

PtyShell::~PtyShell() {
  (void)session::kill_program(shell_->handle);
  (void)session::wait_program(shell_->handle);
}

void PtyShell::type(std::string_view keys) {
  if (!base::write_all(shell_->writer.get(), keys)) ADD_FAILURE() << "typing failed";
}

void PtyShell::read_shown() {
  pollfd ready{shell_->reader.get(), POLLIN, 0};
  // The zero timeout takes what is already there and never blocks, which leaves the waiting to the
  // caller's polling.
  while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0) {
    char chunk[4096];
    const ssize_t got = ::read(shell_->reader.get(), chunk, sizeof chunk);
    if (got <= 0) return;
    seen_.append(chunk, static_cast<size_t>(got));
  }
}

::testing::AssertionResult PtyShell::wait_for_text(std::string_view text) {
  auto shown = test_support::wait_for(
      "the terminal to show " + std::string(text),
      [this, text] {
        read_shown();
        // The whole history is searched, so text shown before the call matches at once.
        return seen_.find(text) != std::string::npos;
      },
      kPatience, kPause);
  if (!shown) shown << "; it showed: " << seen_;
  return shown;
}

std::optional<pid_t> PtyShell::child_running(const std::string& program) const {
  // The exe link holds a resolved path, so the wanted one is resolved too; canonical throws if the
  // program doesn't exist.
  const fs::path wanted = fs::canonical(program);
  for (const pid_t child : children_of(shell_->handle.pid())) {
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(child) + "/exe", error);
    if (!error && exe == wanted) return child;
  }
  return std::nullopt;
}

::testing::AssertionResult PtyShell::wait_for_no_child() const {
  // An exited child keeps its /proc entry until bash reaps it, so an empty list also means reaped.
  return test_support::wait_for(
      "bash to run nothing", [this] { return children_of(shell_->handle.pid()).empty(); },
      kPatience, kPause);
}

}  // namespace marlinth::cli::testing
