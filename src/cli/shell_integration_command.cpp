// `marlinth shell-integration SHELL`: prints the script a user loads by hand
// (the very text the session host loads), byte for byte.

#include <string_view>
#include <utility>
#include <vector>

#include "cli/cli_error.hpp"
#include "cli/command.hpp"
#include "shells/integration_scripts.hpp"

namespace marlinth::cli {
namespace {

// Used twice below: as the text of the help words and as the usage of the table itself.
constexpr std::string_view kShellIntegrationUsage =
    "Usage: marlinth shell-integration <bash|zsh|fish|powershell>\n"
    "\n"
    "Prints the script that marks prompts and commands for Marlinth's blocks. Marlinth loads it\n"
    "into the shells it starts; load it by hand on a remote host, or for bash 3:\n"
    "\n"
    "  bash        eval \"$(marlinth shell-integration bash)\"           (end of ~/.bashrc)\n"
    "  zsh         eval \"$(marlinth shell-integration zsh)\"            (end of ~/.zshrc)\n"
    "  fish        marlinth shell-integration fish | source              (config.fish)\n"
    "  powershell  marlinth shell-integration powershell | Out-String | Invoke-Expression\n";

// Builds one row of the table; all of `words` lead to the same script, as "powershell" and "pwsh"
// do. The lambda keeps its own copy of `shell`, since it runs after this function has returned,
// and it ignores the arguments it is given.
Command script_command(std::vector<std::string_view> words, shells::IntegrationShell shell) {
  return Command{std::move(words),
                 [shell](Args) { return print_text(shells::hand_loaded_script(shell)); }};
}

}  // namespace

// The shell is a word of its own table: what follows it is not looked at.
Command shell_integration_command() {
  // Acts as a small command table inside the main one: the arguments go on to run_table, which
  // picks the row. The rows are static, so they are built on the first call and kept until the
  // process ends. A new shell needs a row here and its name in the usage text, which is written by
  // hand.
  return Command{{"shell-integration"}, [](Args args) {
                   static const std::vector<Command> kScripts{
                       script_command({"bash"}, shells::IntegrationShell::Bash),
                       script_command({"zsh"}, shells::IntegrationShell::Zsh),
                       script_command({"fish"}, shells::IntegrationShell::Fish),
                       script_command({"powershell", "pwsh"}, shells::IntegrationShell::PowerShell),
                       usage_command({"help", "-h", "--help"}, kShellIntegrationUsage),
                   };
                   // A word that matches no row is reported as NoShellIntegration, not as an
                   // unknown command.
                   return run_table({.commands = kScripts,
                                     .usage = kShellIntegrationUsage,
                                     .unknown = CliError::NoShellIntegration,
                                     .shown = UnknownWord::AsTyped},
                                    args);
                 }};
}

}  // namespace marlinth::cli
