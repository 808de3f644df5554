// wsl.exe: opens the distribution in the session's folder and passes the
// session's variables through WSLENV; with the scripts' folder, a loader
// runs the WSL start script, which starts the login shell with integration.

#include "session/launch_rules.hpp"

namespace marlinth::session::detail {
namespace {

// Runs start.sh when the distribution can read it, else the login shell.
constexpr std::string_view kWslLoader =
    "IFS=;set -f;f=$MARLINTH_WSL_DIR/wsl/start.sh;[ -r $f ]&&exec sh $f;"
    "s=$(getent passwd $(id -un)|cut -d: -f7);exec ${s:-/bin/sh} -l";

std::optional<std::string> named_distribution(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--distribution" || args[i] == "-d") {
      if (i + 1 < args.size()) return args[i + 1];
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::string start_folder(const ProgramCommand& command, const std::optional<std::string>& distro) {
  if (!command.cwd) return "~";
  const std::string& cwd = *command.cwd;
  // A Windows path WSL translates itself; a path on the WSL share must be
  // spelled as the distribution sees it.
  if (!cwd.starts_with("\\\\")) return cwd;
  if (!distro) return "~";
  shells::ShellPaths paths;
  paths.kind = shells::ShellPaths::Kind::Wsl;
  paths.distro = *distro;
  return shells::shell_path_from_host(paths, cwd).value_or("~");
}

}  // namespace

ProgramCommand wsl_launch(ProgramCommand command, const std::optional<std::string>& folder) {
  const auto distro = named_distribution(command.args);
  std::string target = start_folder(command, distro);
  command.args.push_back("--cd");
  command.args.push_back(std::move(target));
  if (auto profile = host_env("USERPROFILE")) command.cwd = *profile;

  std::vector<std::string_view> items{"MARLINTH_SESSION", "MARLINTH_CLI/p", "TERM_PROGRAM",
                                      "TERM_PROGRAM_VERSION"};
  if (folder) {
    set_env(command, "MARLINTH_WSL_DIR", *folder);
    items.push_back("MARLINTH_WSL_DIR/p");
    for (std::string_view arg : {"-e", "sh", "-c"}) command.args.emplace_back(arg);
    command.args.emplace_back(kWslLoader);
  }
  std::string wslenv = current_env(command, "WSLENV").value_or("");
  for (auto item : items) {
    if (!wslenv.empty()) wslenv += ':';
    wslenv += item;
  }
  set_env(command, "WSLENV", std::move(wslenv));
  return command;
}

}  // namespace marlinth::session::detail
