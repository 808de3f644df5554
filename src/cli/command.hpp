#pragma once
// The client's commands, one table row each (command_table.hpp). The file of
// each command holds its record, its options and its handler; the program's
// table (client_main.cpp) lists the rows.

#include "cli/command_table.hpp"

namespace marlinth::cli {

Command list_command();
Command focus_command();
Command split_command();
Command new_tab_command();
Command notify_command();
Command status_command();
Command send_text_command();
Command stop_command();
Command config_command();
Command theme_command();
Command ai_command();
Command shells_command();
Command shell_integration_command();
Command mcp_command();
Command imgcat_command();
Command terminfo_command();
// Never fails: prints a TERM for ssh's command line and exits 0.
Command ssh_term_command();
// `version`: the build block; `-V`, `--version`: the one-line form; `help`,
// `-h`, `--help`: the help text. All of them ignore further arguments.
Command version_command();
Command version_line_command();
Command help_command();

// What `marlinth` alone does: opens this folder in the application.
[[nodiscard]] CommandResult open_here();

}  // namespace marlinth::cli
