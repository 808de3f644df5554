#pragma once
// Running git: always `git -C FOLDER ARGS...` from an argument vector (no
// shell), found on PATH, standard input the null device, GIT_TERMINAL_PROMPT
// "0" and the 15 variables that select a repository (GIT_DIR, GIT_WORK_TREE,
// ...) removed, so neither the caller's environment nor a prompt can steer
// or stall it.
//
// git runs in a process group of its own, under a deadline: when the
// deadline passes, or git writes more than the caps below, the whole group
// (hooks included) is killed and the run fails. Both of its pipes are read
// as they fill, so git never blocks writing one while we wait on the other.
// The deadline counts whole seconds because that is how the failure names it.
//
// A run may be for a client waiting on a connection (the asker): when that
// client hangs up nobody is left to take the answer, so the run in progress
// is ended the same way at once, and no further run starts.
//
// git's group also ends when the program that runs it ends, however it ends
// (killed, or interrupted at its terminal, which git, in a session of its
// own, would not hear): a run never outlives the one that wanted its answer.
//
// Callers place values that come from users after `--end-of-options` in the
// subcommands that parse options; the folder is always `-C`'s own argument.

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "git/git_error.hpp"

namespace marlinth::git {

// No client waits on a connection for the run (the command line's own runs).
inline constexpr int kNoAsker = -1;
inline constexpr std::string_view kAskerGone = "the client that asked went away";

// Reads answer in well under a second; a minute covers a cold disk and a
// huge repository. A checkout (worktree add) writes a whole tree and runs
// hooks, hence ten minutes.
struct GitDeadlines {
  std::chrono::seconds read{60};
  std::chrono::seconds checkout{600};
  // The asker's connected socket, or kNoAsker.
  int asker = kNoAsker;
};

// Standard output is at most a listing of every branch or worktree; error
// text is at most a few lines of messages and hints.
inline constexpr size_t kMaxGitOutput = 16 << 20;
inline constexpr size_t kMaxGitErrorText = 64 << 10;

// git's standard output when it exits with status 0. NoGit when no git is on
// PATH, Git with the system's text when it cannot start otherwise, with
// "git didn't finish in {} seconds" on the deadline, with kAskerGone when the
// asker hung up (before or during the run) and with a message naming the cap
// when it writes too much; for any other ending `failure_of` its error text
// (NotARepository or Git).
[[nodiscard]] std::expected<std::string, GitError> run_git(std::string_view folder,
                                                           const std::vector<std::string>& args,
                                                           std::chrono::seconds deadline,
                                                           int asker = kNoAsker);

// `run_git`'s output with the white space around it removed.
[[nodiscard]] std::expected<std::string, GitError> git_output(std::string_view folder,
                                                              const std::vector<std::string>& args,
                                                              std::chrono::seconds deadline,
                                                              int asker = kNoAsker);

}  // namespace marlinth::git
