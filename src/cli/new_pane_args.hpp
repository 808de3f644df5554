#pragma once
// The options `split` and `new-tab` share, read in order: "--pane", "--cwd",
// "--shell" take the next argument (the last one given wins), the calling
// command's own flags are collected, "--" ends the options and starts the
// program and its arguments, and anything else is refused, so that a program
// name written without "--" is never taken for an option's value.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_table.hpp"

namespace marlinth::cli {

struct NewPaneArgs {
  std::vector<std::string> flags;     // the allowed flags given, in order
  std::optional<std::string> pane;    // --pane
  std::optional<std::string> shell;   // --shell
  std::optional<std::string> cwd;     // --cwd only: the explicit folder
  std::optional<std::string> folder;  // --cwd, else the current folder
  std::optional<std::string> program;
  std::vector<std::string> args;
};

// The row of a command that reads `NewPaneArgs` and also allows `flags`.
// After reading, --shell together with a program is refused, `folder` is
// filled and the folder and shell are checked (new_pane_checks.hpp); then
// `handler` runs.
Command new_pane_command(std::string_view word, std::vector<std::string_view> flags,
                         CommandResult (*handler)(NewPaneArgs));

// The current folder as text (ill-formed UTF-8 replaced), none when it
// cannot be read.
std::optional<std::string> current_folder_text();

}  // namespace marlinth::cli
