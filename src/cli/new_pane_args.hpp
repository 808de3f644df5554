#pragma once
// The options `split` and `new-tab` share, read in order: "--pane", "--cwd",
// "--shell", "--worktree" take the next argument (the last one given wins),
// the calling command's own flags are collected, "--" ends the options and
// starts the program and its arguments, and anything else is refused, so that
// a program name written without "--" is never taken for an option's value.
//
// "--worktree BRANCH" makes a git worktree for BRANCH beside the repository
// of the command's folder once the options are read, before any pane is
// looked for or anything is sent; the new pane opens in it.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_table.hpp"
#include "git/git_error.hpp"

namespace marlinth::cli {

struct NewPaneArgs {
  std::vector<std::string> flags;       // the allowed flags given, in order
  std::optional<std::string> pane;      // --pane
  std::optional<std::string> shell;     // --shell
  std::optional<std::string> worktree;  // --worktree: the branch
  std::optional<std::string> cwd;       // the new worktree, else --cwd: the explicit folder
  std::optional<std::string> folder;    // the new worktree, else --cwd, else the current folder
  std::optional<std::string> program;
  std::vector<std::string> args;
};

// The row of a command that reads `NewPaneArgs` and also allows `flags`.
// After reading, --shell together with a program is refused, `folder` is
// filled, the worktree asked for is made, and the folder and shell are
// checked (new_pane_checks.hpp); then `handler` runs.
Command new_pane_command(std::string_view word, std::vector<std::string_view> flags,
                         CommandResult (*handler)(NewPaneArgs));

// A worktree for `branch` of the repository `folder` is in; `folder` is
// taken as given (relative to this process's folder, no "~" expanded).
[[nodiscard]] std::expected<std::string, git::GitError> make_worktree(const std::string& folder,
                                                                      const std::string& branch);

// The current folder as text (ill-formed UTF-8 replaced), none when it
// cannot be read.
std::optional<std::string> current_folder_text();

}  // namespace marlinth::cli
