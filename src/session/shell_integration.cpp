/*
 * Rewrites a command so that the shell it names loads its integration script. The scripts' folder
 * is settled first, then the program's name picks the route: wsl and cmd are sent off before the
 * folder is checked, because their launches take an absent one too, while the other shells need
 * it. A command passes through at most one launch helper, and comes back as it was when none
 * applies. Helpers that take over a variable read its present value before they set it.
 */
#include "session/shell_integration.hpp"

#include <cstdlib>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "logging/log_setup.hpp"
#include "session/integration_folder.hpp"
#include "session/launch_rules.hpp"
#include "session/log_targets.hpp"
#include "shells/integration_scripts.hpp"
#include "shells/known_shells.hpp"
#include "shells/program_name.hpp"

namespace marlinth::session {
namespace detail {

// Nothing for a variable that is unset or not valid UTF-8; one set to the empty string comes back
// as an empty string.
std::optional<std::string> host_env(std::string_view name) {
  const char* own = std::getenv(std::string(name).c_str());
  if (own == nullptr || !base::is_valid_utf8(own)) return std::nullopt;
  return std::string(own);
}

// The value the program would see. A removal by the command ends the search, since falling back to
// the host would bring the removed variable back.
std::optional<std::string> current_env(const ProgramCommand& command, std::string_view name) {
  auto changed = program_env(command, name);
  switch (changed.kind) {
    case EnvLookup::Kind::Set:
      return changed.value;
    case EnvLookup::Kind::Removed:
      return std::nullopt;
    case EnvLookup::Kind::Unchanged:
      break;
  }
  return host_env(name);
}

// Compares whole arguments in lower case, so `allowed` must be lower case. No arguments pass; "-l"
// passes, but the combined "-il" does not.
bool only_allowed_args(const ProgramCommand& command,
                       std::initializer_list<std::string_view> allowed) {
  for (const auto& arg : command.args) {
    const std::string lower = base::lower_ascii(arg);
    bool found = false;
    for (auto word : allowed) found = found || lower == word;
    if (!found) return false;
  }
  return true;
}

}  // namespace detail
namespace {

using detail::current_env;

ProgramCommand zsh_launch(ProgramCommand command, const std::string& folder) {
  // Must be read before the next line, or the integration's own folder would be saved as the
  // user's.
  auto old = current_env(command, "ZDOTDIR");
  set_env(command, "ZDOTDIR", folder + "/" + std::string(shells::kZshFolder));
  // .zshenv puts it back, or removes ZDOTDIR when this is absent.
  if (old) set_env(command, "MARLINTH_ZSH_ZDOTDIR", *old);
  return command;
}

ProgramCommand fish_launch(ProgramCommand command, const std::string& folder) {
  std::string own = folder + "/" + std::string(shells::kFishFolder);
  // fish splits XDG_DATA_DIRS at ":"; such a folder would name two others.
  if (own.find(':') != std::string::npos) {
    logging::logger(kIntegrationLog)
        ->info("not loading the shell integration into fish: its folder {} holds a colon", own);
    return command;
  }
  // Without the variable (or with it empty) fish searches these; they must
  // stay searched.
  std::string searched = "/usr/local/share:/usr/share";
  const auto given = current_env(command, "XDG_DATA_DIRS");
  // An empty value counts as unset, so the default folders stay in the list.
  const bool user_set = given && !given->empty();
  if (user_set) searched = *given;
  // With the variable unset and `own` as /x/f, this gives /x/f:/usr/local/share:/usr/share.
  set_env(command, "XDG_DATA_DIRS", own + ":" + searched);
  set_env(command, "MARLINTH_FISH_XDG_DIR", own);
  if (!user_set) set_env(command, "MARLINTH_FISH_XDG_UNSET", "1");
  return command;
}

std::optional<std::string> integration_folder(ShellIntegration integration) {
  if (integration == ShellIntegration::Off) return std::nullopt;
  auto folder = ensure_integration_folder();
  if (!folder) {
    logging::logger(kIntegrationLog)
        ->warn("writing the shell integration failed: {}", folder.error().chain());
    return std::nullopt;
  }
  return *folder;
}

}  // namespace

IntegratedCommand load_shell_integration(ProgramCommand command, const LaunchOptions& options,
                                         const shells::ShellSystem& host) {
  auto folder = integration_folder(options.integration);
  const std::string program = base::utf8_lossy(command.program);
  const std::string name = shells::program_name(program);
  // A wsl command with arguments is taken only when the shell id starts with "wsl:"; otherwise it
  // goes on to the checks below.
  if (name == "wsl" &&
      (command.args.empty() || options.shell_id.value_or("").starts_with("wsl:"))) {
    return {detail::wsl_launch(std::move(command), folder), false};
  }
  // The one route whose result may ask for the output start to be guessed; the others answer
  // false.
  if (name == "cmd") return detail::cmd_launch(std::move(command), folder, options, host);
  if (!folder)
    return {detail::powershell_integration_args(std::move(command), options.init), false};

  const auto shell = shells::integration_shell(program);
  if (!shell) return {std::move(command), false};
  const auto paths = shells::shell_paths_for(options.shell_id, program);
  switch (*shell) {
    case shells::IntegrationShell::Bash:
      return {detail::bash_launch(std::move(command), *folder, paths), false};
    case shells::IntegrationShell::Zsh:
      if (!detail::only_allowed_args(command, {"--interactive", "--login", "-i", "-l"}))
        return {std::move(command), false};
      return {zsh_launch(std::move(command), *folder), false};
    case shells::IntegrationShell::Fish:
      if (!detail::only_allowed_args(command, {"--interactive", "--login", "-i", "-l"}))
        return {std::move(command), false};
      return {fish_launch(std::move(command), *folder), false};
    case shells::IntegrationShell::PowerShell:
      return {detail::powershell_launch(std::move(command), *folder, options.init), false};
  }
  return {std::move(command), false};
}

IntegratedCommand load_shell_integration(ProgramCommand command, const LaunchOptions& options) {
  // Built once, on the first call, and shared by later ones.
  static const shells::OsShellSystem host;
  return load_shell_integration(std::move(command), options, host);
}

}  // namespace marlinth::session
