// `marlinth terminfo`: prints Marlinth's terminfo entry, or installs it here
// or, over ssh, on another computer.

#include <string_view>
#include <vector>

#include "base/quote.hpp"
#include "base/trim.hpp"
#include "cli/cli_error.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"
#include "cli/terminfo_install.hpp"
#include "shells/terminfo_entry.hpp"

namespace marlinth::cli {
namespace {

constexpr std::string_view kTerminfoUsage =
    "Usage:\n"
    "  marlinth terminfo                      Print Marlinth's terminfo entry\n"
    "  marlinth terminfo install              Install it for you (in ~/.terminfo)\n"
    "  marlinth terminfo install --host DEST  Install it on a host, over SSH (DEST as for ssh)\n"
    "\n"
    "With the entry installed, `terminal.term = \"auto\"` tells programs TERM=marlinth. Over\n"
    "SSH, hosts without it are told xterm-256color, or get it installed the first time with\n"
    "`terminal.ssh_terminfo = \"install\"`.\n";

// DEST goes to ssh as its destination: one beginning with "-" would be read
// as an option ("-oProxyCommand=..." runs a command), a line break would
// write lines of its own into terminfo-hosts, and an empty or blank one
// names no host at all.
bool usable_host(std::string_view destination) {
  return !base::trim_white_space(destination).empty() && !destination.starts_with('-') &&
         destination.find('\n') == std::string_view::npos;
}

[[nodiscard]] CommandResult install(Args args) {
  if (args.empty()) {
    auto folder = install_terminfo_here();
    if (!folder) return std::unexpected(std::move(folder.error()));
    return print_text("Installed Marlinth's terminfo entry in " + folder->string() + ".\n");
  }
  // Words after DEST are ignored.
  if (args.size() < 2 || args[0] != "--host")
    return std::unexpected(cli_error(CliError::TerminfoArguments, kTerminfoUsage));
  const std::string destination(args[1]);
  if (!usable_host(destination))
    return std::unexpected(cli_error(CliError::NotAHost, base::quoted(destination)));
  const std::vector<std::string> ssh_args{destination};
  if (auto installed = install_terminfo_over_ssh(ssh_args, destination); !installed)
    return std::unexpected(std::move(installed.error()));
  return print_text("Installed Marlinth's terminfo entry on " + destination + ".\n");
}

}  // namespace

Command terminfo_command() {
  return Command{{"terminfo"}, [](Args args) {
                   static const std::vector<Command> kSubcommands{
                       Command{{"install"}, install},
                       usage_command({"-h", "help", "--help"}, kTerminfoUsage),
                   };
                   return run_table(
                       {.commands = kSubcommands,
                        .usage = kTerminfoUsage,
                        .no_word = [] { return print_text(shells::terminfo_entry()); }},
                       args);
                 }};
}

}  // namespace marlinth::cli
