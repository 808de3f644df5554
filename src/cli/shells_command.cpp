// `marlinth shells [--plain]`: the shells new tabs can start, after the
// settings' [[shells]] entries, with the default one marked.

#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "base/trim.hpp"
#include "base/utf8.hpp"
#include "cli/cli_error.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"
#include "cli/shells_report.hpp"
#include "config/load/loader.hpp"
#include "config/load/locations.hpp"
#include "shells/discovery.hpp"
#include "shells/shell_list.hpp"

namespace marlinth::cli {
namespace {

// Filled by the option parser; without `--plain` the table is printed.
struct ShellsOptions {
  bool plain = false;
};

// Fixed when the program is built: every system other than Windows and macOS counts as Linux. Both
// the discovery and the search for the default shell use it, so they agree on the platform.
constexpr shells::ShellPlatform kThisPlatform =
#if defined(_WIN32)
    shells::ShellPlatform::Windows;
#elif defined(__APPLE__)
    shells::ShellPlatform::MacOs;
#else
    shells::ShellPlatform::Linux;
#endif

// The ID to mark as default, or nullopt when terminal.shell is set, since that command is run
// instead. An ID from the settings is returned without looking for it in `listed`; shells_table
// relies on this to say that the shell is not on this computer. Blank text and "auto" leave the
// choice to find_default_shell.
std::optional<std::string> default_shell_id(const config::Terminal& terminal,
                                            std::span<const shells::Shell> listed) {
  if (!terminal.shell.empty()) return std::nullopt;
  const std::string_view chosen = base::trim_white_space(terminal.default_shell);
  if (!chosen.empty() && chosen != "auto") return std::string(chosen);
  const char* shell_variable = std::getenv("SHELL");
  std::optional<std::string_view> shell_path;
  // A SHELL that is not valid UTF-8 is treated like one that is not set.
  if (shell_variable != nullptr && base::is_valid_utf8(shell_variable)) shell_path = shell_variable;
  auto found = shells::find_default_shell(listed, kThisPlatform, shell_path);
  if (!found) return std::nullopt;
  return found->id;
}

// Discovers the shells, merges them with the settings' entries and hands one view to either
// report, so the table and the plain lines show the same shells and the same default.
[[nodiscard]] CommandResult run_shells(ShellsOptions options) {
  auto path = config::config_path();
  if (!path) return std::unexpected(cli_error(CliError::NoConfigHome));
  const auto loaded = config::load_config({*path, config::PolicySource::system()});
  const auto& settings = loaded.config;

  const shells::OsShellSystem system;
  const auto listed = shells::list_shells(shells::discover_shells(system, kThisPlatform),
                                          settings.shells, settings.terminal.cmd_clink);
  const ShellsView view{listed, default_shell_id(settings.terminal, listed),
                        settings.terminal.shell};
  return print_text(options.plain ? shells_plain(view) : shells_table(view));
}

}  // namespace

// Takes no operand; the refusal set here is UnknownOptionFor.
Command shells_command() {
  return command(CommandDefinition<ShellsOptions>{
      .words = {"shells"},
      .options = {base::flag_option("--plain", &ShellsOptions::plain)},
      .refusal = CliError::UnknownOptionFor,
      .handler = run_shells,
  });
}

}  // namespace marlinth::cli
