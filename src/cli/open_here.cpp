/*
 * Opens the current folder by one of two routes. With a pane in the environment it asks for a new
 * tab through the coordinator and is finished, whether or not that worked; without one it needs a
 * desktop, finds its own executable and starts the application as a separate program. app_command
 * only builds the command line and reads variables through the function it is given, so its result
 * depends on its arguments alone.
 */
#include "cli/open_here.hpp"

#include <cstdlib>

#include "base/utf8.hpp"
#include "cli/cli_error.hpp"
#include "cli/command.hpp"
#include "cli/requests.hpp"
#include "ipc/protocol/app_messages.hpp"

namespace marlinth::cli {
namespace {

// The application's file name: no executable suffix on this platform.
constexpr std::string_view kAppFileName = "marlinth-app";
constexpr std::string_view kOpenProgram = "/usr/bin/open";

// The name is copied because getenv needs a terminating zero, which a view doesn't promise. Text
// that isn't valid UTF-8 counts as unset.
std::optional<std::string> env_text(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || !base::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

// The bundle this program lies in ("X.app/Contents/MacOS/marlinth"), if any.
std::optional<std::filesystem::path> bundle_of(const std::filesystem::path& exe) {
  // For "/Apps/X.app/Contents/MacOS/marlinth" the three steps up give "MacOS", "Contents" and
  // "X.app"; all three must fit, otherwise the program counts as lying outside a bundle.
  const auto macos = exe.parent_path();
  const auto contents = macos.parent_path();
  const auto bundle = contents.parent_path();
  if (macos.filename() != "MacOS" || contents.filename() != "Contents") return std::nullopt;
  if (bundle.extension() != ".app" || !base::is_valid_utf8(bundle.native())) return std::nullopt;
  return bundle;
}

}  // namespace

ipc::Command app_command(const std::filesystem::path& own_exe, const std::string& folder,
                         EnvLookup env) {
  ipc::Command command;
  if (auto bundle = bundle_of(own_exe)) {
    command.program = kOpenProgram;
    // "-n" starts a new instance even when the application is already running.
    command.args = {"-n", "-a", bundle->native()};
    for (const auto name : kBundleEnvNames) {
      if (auto value = env(name)) {
        command.args.push_back("--env");
        command.args.push_back(std::string(name) + "=" + *value);
      }
    }
    // "--args" has to come after the options of `open` itself, because everything behind it goes
    // to the application.
    command.args.insert(command.args.end(), {"--args", "--cwd", folder});
  } else {
    command.program = (own_exe.parent_path() / kAppFileName).native();
    command.args = {"--cwd", folder};
  }
  return command;
}

CommandResult open_here() {
  std::error_code error;
  const auto folder_path = std::filesystem::current_path(error);
  if (error) {
    return std::unexpected(
        cli_error(CliError::FolderUnreadable).because(base::os_error(error.value())));
  }
  // Refused rather than repaired, since replacement characters would name a different folder.
  if (!base::is_valid_utf8(folder_path.native())) {
    return std::unexpected(cli_error(CliError::FolderNotText));
  }
  const std::string folder = folder_path.native();

  if (auto pane = ipc::pane_from_env()) {
    auto answer = coordinator_request(
        ipc::app_command::NewTab{ipc::LaunchSpec{std::nullopt, {}, folder}, *pane});
    if (!answer) return std::unexpected(std::move(answer.error()));
    if (!std::holds_alternative<ipc::app_answer::PaneOpened>(*answer)) {
      return std::unexpected(unexpected_answer(*answer));
    }
    return 0;
  }

  // An empty value still names a display.
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    return std::unexpected(cli_error(CliError::NoDesktop));
  }
  // Resolving the link to the real file matters because app_command looks at the folders around
  // the executable.
  const auto exe = std::filesystem::canonical("/proc/self/exe", error);
  if (error) {
    return std::unexpected(
        cli_error(CliError::OwnPathUnreadable).because(base::os_error(error.value())));
  }
  const ipc::Command command = app_command(exe, folder, env_text);
  auto started = ipc::spawn_helper(command);
  if (!started) {
    return std::unexpected(cli_error(CliError::StartingApp, command.program)
                               .because(base::Error(started.error().text)));
  }
  return 0;
}

}  // namespace marlinth::cli
