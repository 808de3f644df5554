#pragma once
// The options `split` and `new-tab` share, read in order: "--pane", "--cwd",
// "--shell" take the next argument (the last one given wins), the calling
// command's own flags are collected, "--" ends the options and starts the
// program and its arguments, and anything else is refused, so that a program
// name written without "--" is never taken for an option's value.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.hpp"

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

base::Result<NewPaneArgs> parse_new_pane_args(Args args,
                                              std::span<const std::string_view> allowed_flags);

// The current folder as text (ill-formed UTF-8 replaced), none when it
// cannot be read.
std::optional<std::string> current_folder_text();

}  // namespace marlinth::cli
