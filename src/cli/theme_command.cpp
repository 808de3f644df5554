// `marlinth theme`: the themes the settings can name, with their IDs.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/quote.hpp"
#include "base/utf8.hpp"
#include "cli/cli_error.hpp"
#include "cli/command.hpp"
#include "cli/command_table.hpp"
#include "cli/output.hpp"
#include "cli/theme_import_command.hpp"
#include "config/load/locations.hpp"
#include "config/themes/theme_store.hpp"

namespace marlinth::cli {
namespace {

namespace fs = std::filesystem;

// One text serves the whole group: the subcommand table, the help words and the errors of import
// all show it, so a new subcommand needs a line here as well as an entry in the table.
constexpr std::string_view kThemeUsage = R"--(Usage: marlinth theme <command>

Commands:
  list                  List the themes, built-in and your own, with their IDs
  import FILE [--use]   Make a theme of your own from another terminal's theme file:
                        an iTerm2 .itermcolors file, a Ghostty theme, an Alacritty TOML
                        theme, a Windows Terminal color scheme (JSON) or a kitty theme.
                        --use makes it the theme (appearance.theme)

Your themes are in the themes folder beside the config file; Settings and the palette
list them with the built-in ones. Dropping a theme file on Settings imports it too.
)--";

// IDs line up in a column this wide; a longer one pushes its name along.
constexpr size_t kIdColumn = 26;

// Loading comes first because list_themes() takes no folder and so relies on what was loaded
// before it. The load's result is dropped, so it cannot stop the listing. Operands after `list`
// are ignored.
[[nodiscard]] CommandResult list(const fs::path& themes_folder, Args) {
  (void)config::load_themes(themes_folder);
  std::string out;
  for (const config::Theme* theme : config::list_themes()) {
    // A theme file is outside text: its id and name must not reach the
    // terminal as escape sequences.
    const std::string id = escape_controls(theme->id);
    out += id;
    // Measured on the escaped id, since that is what gets printed. An id of length 10 gets 16
    // spaces plus the separator below; one of length 30 gets only the separator. Without the min,
    // the unsigned subtraction would wrap to a huge count.
    out.append(kIdColumn - std::min(kIdColumn, base::utf8_length(id)), ' ');
    out += ' ';
    out += escape_controls(theme->name);
    // Leaves the parenthesis open for the next line to close, giving for example " (dark, yours)".
    // Any appearance other than Light reads as dark.
    out += theme->appearance == config::ThemeAppearance::Light ? " (light" : " (dark";
    out += theme->user ? ", yours)\n" : ")\n";
  }
  return print_text(out);
}

// The handler keeps its own copies of both paths, so the returned command does not depend on the
// caller's variables.
Command import_command(const fs::path& config_file, const fs::path& themes_folder) {
  return command(CommandDefinition<ThemeImportRequest>{
      .words = {"import"},
      .usage = kThemeUsage,
      .options = {base::flag_option("--use", &ThemeImportRequest::use)},
      .operand = [](ThemeImportRequest& request, std::string_view argument) -> base::Status {
        // The first operand fills `file`; with `import a b`, b is refused by name instead of
        // replacing a.
        if (request.file) {
          return std::unexpected(
              cli_error(CliError::UnknownArgument, base::quoted(argument), kThemeUsage));
        }
        request.file = std::string(argument);
        return {};
      },
      .handler = [config_file, themes_folder](ThemeImportRequest request) -> CommandResult {
        // With no operand the callback above has nothing to record, so the missing file is caught
        // here, before run_theme_import reads the optional with value().
        if (!request.file)
          return std::unexpected(cli_error(CliError::ImportTakesFile, kThemeUsage));
        request.config_file = config_file;
        request.themes_folder = themes_folder;
        return run_theme_import(request);
      },
  });
}

}  // namespace

Command theme_command() {
  return Command{
      {"theme"}, [](Args args) -> CommandResult {
        const std::optional<fs::path> path = config::config_path();
        if (!path) return std::unexpected(cli_error(CliError::NoConfigHome));
        const fs::path themes_folder = config::themes_dir(*path);
        // `list` holds the folder by reference, which works because run_table is called while this
        // scope is still alive.
        const std::vector<Command> subcommands{
            Command{{"list"},
                    [&themes_folder](Args operands) { return list(themes_folder, operands); }},
            import_command(*path, themes_folder),
            usage_command({"help", "-h", "--help"}, kThemeUsage),
        };
        return run_table({.commands = subcommands,
                          .usage = kThemeUsage,
                          .unknown = CliError::UnknownThemeCommand},
                         args);
      }};
}

}  // namespace marlinth::cli
