// cmd.exe: its PROMPT carries the prompt marks; Clink, when it runs inside
// this cmd, loads our Lua script through CLINK_PATH and adds the command and
// exit-status marks. Clink is injected only when asked to.

#include "logging/log_setup.hpp"
#include "session/launch_rules.hpp"
#include "session/log_targets.hpp"
#include "shells/clink.hpp"
#include "shells/cmd_prompt.hpp"
#include "shells/integration_scripts.hpp"

namespace marlinth::session::detail {
namespace {

std::optional<std::string> usable_folder(const std::optional<std::string>& folder) {
  if (!folder) return std::nullopt;
  // CLINK_PATH is split at ";": such a folder would name two others.
  if (folder->find(';') != std::string::npos) {
    logging::logger(kIntegrationLog)
        ->info("not loading the shell integration into cmd: its folder {} holds a semicolon",
               *folder);
    return std::nullopt;
  }
  return folder;
}

std::string joined(const std::vector<std::string>& commands) {
  std::string out;
  for (const auto& command : commands) {
    if (!out.empty()) out += " & ";
    out += command;
  }
  return out;
}

}  // namespace

IntegratedCommand cmd_launch(ProgramCommand command, const std::optional<std::string>& given_folder,
                             const LaunchOptions& options, const shells::ShellSystem& host) {
  const auto folder = usable_folder(given_folder);
  const auto mode = options.cmd_clink;
  std::optional<shells::ClinkState> clink;
  bool clink_active = false;
  if (mode == shells::CmdClink::Off) {
    // Keeps Clink's own AutoRun entry from loading it.
    set_env(command, "CLINK_NOAUTORUN", "1");
  } else {
    clink = shells::detect_clink(host);
    clink_active =
        clink && ((mode == shells::CmdClink::Inject && clink->clink_bat) || clink->autorun);
  }

  if (folder) {
    auto old = current_env(command, "PROMPT");
    set_env(command, "PROMPT", shells::marked_prompt(old));
    set_env(command, "MARLINTH_CMD_PROMPT", shells::strip_prompt_marks(old));
    if (mode != shells::CmdClink::Off) {
      std::string path = *folder + "/" + std::string(shells::kCmdFolder);
      auto old_path = current_env(command, "CLINK_PATH");
      if (old_path && !old_path->empty()) path += ";" + *old_path;
      set_env(command, "CLINK_PATH", std::move(path));
    }
  }

  std::vector<std::string> before_prompt;
  if (mode == shells::CmdClink::Inject && clink && clink->clink_bat && !clink->autorun)
    before_prompt.push_back("\"" + *clink->clink_bat + "\" inject --quiet");
  if (options.init) before_prompt.push_back(*options.init);
  // The user's own arguments to cmd win: then neither Clink nor init runs.
  if (!before_prompt.empty() && command.args.empty() && !command.last_arg)
    command.last_arg = "/k \"" + joined(before_prompt) + "\"";

  const bool prompt_marks_only = folder.has_value() && !clink_active;
  return {std::move(command), prompt_marks_only};
}

}  // namespace marlinth::session::detail
