#pragma once
// `marlinth theme import FILE [--use]`: another terminal's theme file made
// into a theme of the user's own (config/themes/theme_import.hpp), reported
// on standard output, and with --use chosen as appearance.theme.

#include <filesystem>
#include <optional>
#include <string>

#include "cli/command_table.hpp"
#include "config/load/policy_source.hpp"

namespace marlinth::cli {

struct ThemeImportRequest {
  std::optional<std::string> file;  // as given on the command line
  bool use = false;
  std::filesystem::path config_file;
  std::filesystem::path themes_folder;
  // Whose lock on appearance.theme --use respects: the system's, or given
  // files in tests.
  config::PolicySource policy = config::PolicySource::system();
};

// Imports `file` (which must be set) and prints "Imported ..." and the next
// step. Fails with "{file}: {message}" when the import does; with --use, a
// failure to choose the theme comes after the Imported line, and the theme
// file stays.
[[nodiscard]] CommandResult run_theme_import(const ThemeImportRequest& request);

}  // namespace marlinth::cli
