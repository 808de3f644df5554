#pragma once
// What every command handler looks like: the arguments after the command
// word, untouched and in order, in; an exit status (0 on success) or an error
// out. The dispatcher prints an error as "marlinth: " and its chain and exits
// with status 2.

#include <span>
#include <string>

#include "base/error.hpp"

namespace marlinth::cli {

using Args = std::span<const std::string>;
using CommandResult = base::Result<int>;
using Handler = CommandResult (*)(Args args);

CommandResult run_list(Args args);
CommandResult run_focus(Args args);
CommandResult run_split(Args args);
CommandResult run_new_tab(Args args);
CommandResult run_notify(Args args);
CommandResult run_status(Args args);
CommandResult run_send_text(Args args);
CommandResult run_stop(Args args);
CommandResult run_config(Args args);
CommandResult run_theme(Args args);
CommandResult run_version(Args args);
CommandResult print_help(Args args);
CommandResult print_version_line(Args args);
// What `marlinth` alone does: opens this folder in the application.
CommandResult open_here();

}  // namespace marlinth::cli
