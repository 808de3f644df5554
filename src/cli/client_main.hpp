#pragma once
// The program `marlinth` (also `mrn`): one command per start, chosen by the
// first argument from the command table (command.hpp); everything after it
// goes to the command untouched. No command opens this folder in the
// application. A command's error is printed as "marlinth: " and its chain,
// and the status is 2.

#include "cli/command_table.hpp"

namespace marlinth::cli {

// The program's table: every command word, the help text for unknown ones,
// and `open_here` for no word.
const CommandTable& client_commands();

// Runs one command line (the program name already dropped) and gives the exit
// status; what it prints goes to standard output and error.
int dispatch(Args args);

// The program: the crash handler must already be installed (main does that
// first); puts the broken-pipe rule in front of it and dispatches.
int client_main(int argc, char** argv);

}  // namespace marlinth::cli
