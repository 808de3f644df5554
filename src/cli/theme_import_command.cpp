/*
 * Imports a foreign theme file into the user's themes folder, reports the result and, on request,
 * writes its id to the config file as appearance.theme. The steps run in that order and each
 * failure ends the run, so the setting is touched only after the theme exists and has been
 * reported.
 */
#include "cli/theme_import_command.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "cli/output.hpp"
#include "cli/setting_changes.hpp"
#include "config/themes/theme_import.hpp"
#include "config/themes/theme_store.hpp"

namespace marlinth::cli {

CommandResult run_theme_import(const ThemeImportRequest& request) {
  // Throws std::bad_optional_access when no file is set, so callers check first.
  const std::string& file = request.file.value();
  (void)config::load_themes(request.themes_folder);
  auto imported = config::import_theme(file, request.themes_folder);
  if (!imported) {
    return std::unexpected(base::Error(fmt::format("{}: {}", file, imported.error().chain())));
  }
  // The name comes from outside (a scheme's name, a file name): shown with
  // its control characters escaped, as `theme list` shows it.
  auto shown = print_text(fmt::format("Imported {} ({}, from a {} theme) as {} in {}\n",
                                      escape_controls(imported->name),
                                      imported->dark ? "dark" : "light", imported->format,
                                      imported->id, base::utf8_lossy(imported->path.native())));
  // A failed print ends the run here, before the setting is changed.
  if (!shown) return shown;
  if (!request.use) {
    return print_text(fmt::format(
        "Choose it in Settings or the palette, or: marlinth config set appearance.theme {}\n",
        imported->id));
  }
  auto chosen =
      set_config_value(request.config_file, "appearance.theme", imported->id, request.policy);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  // Reached only once the setting was accepted, so this line confirms the change.
  return print_text(fmt::format("appearance.theme = \"{}\"\n", imported->id));
}

}  // namespace marlinth::cli
