#pragma once
// The program `marlinth` (also `mrn`): one command per start, chosen by the
// first argument from the command table; everything after it goes to the
// command's handler untouched. No command opens this folder in the
// application. A handler's error is printed as "marlinth: " and its chain,
// and the status is 2.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/command.hpp"

namespace marlinth::cli {

struct CommandEntry {
  std::string_view word;
  Handler handler;
};

// The handler of an exact command word, if the table has it.
std::optional<Handler> find_command(std::string_view word);

// Runs one command line (the program name already dropped) and gives the exit
// status; what it prints goes to standard output and error.
int dispatch(std::span<const std::string> args);

// The program: the crash handler must already be installed (main does that
// first); puts the broken-pipe rule in front of it and dispatches.
int client_main(int argc, char** argv);

}  // namespace marlinth::cli
