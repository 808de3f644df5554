/*
 * Turns parsed arguments and a few values from the host's environment into the options a program
 * starts with. host_setting gathers the environment values once, and serve_start_options and
 * terminal_options then work from that struct. working_folder also asks the file system whether
 * the wanted folder exists. dump_start_options is the shorter path: it sets no folder and edits no
 * environment.
 */
#include "session/serve_options.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "base/utf8.hpp"

namespace marlinth::session {

std::optional<std::string> home_folder() {
  // An empty HOME counts as unset and falls through to the password database.
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no size to suggest; 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A missing entry is reported as success with found left null, so both are tested.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_dir || !*found->pw_dir)
    return std::nullopt;
  // pw_dir points into buffer, so the text must be copied before returning.
  return std::string(found->pw_dir);
}

HostSetting host_setting() {
  HostSetting host;
  if (const char* shell_env = std::getenv("MARLINTH_SHELL_ENV");
      shell_env && base::is_valid_utf8(shell_env))
    host.shell_env = parse_shell_env(shell_env);
  host.home = home_folder();
  const char* decrqcra = std::getenv("MARLINTH_TEST_DECRQCRA");
  // The null test comes first because a string_view must not be built from a null pointer.
  host.decrqcra = decrqcra && std::string_view(decrqcra) == "1";
  return host;
}

// With home /home/a, "~/src" is tried as /home/a/src. Without a home the result is none, even when
// cwd names an existing folder.
std::optional<std::string> working_folder(const std::optional<std::string>& cwd,
                                          const std::optional<std::string>& home) {
  if (!home) return std::nullopt;
  if (!cwd) return home;
  std::string wanted = *cwd;
  if (wanted == "~" || wanted == "~/")
    wanted = *home;
  else if (wanted.starts_with("~/"))
    wanted = (std::filesystem::path(*home) / wanted.substr(2)).string();
  // Selects the overload that does not throw; a folder that cannot be examined counts as missing
  // and home is used.
  std::error_code ignored;
  if (std::filesystem::is_directory(wanted, ignored)) return wanted;
  return home;
}

vt::TerminalOptions terminal_options(const HostSetting& host) {
  vt::TerminalOptions options;
  options.decrqcra = host.decrqcra;
  return options;
}

StartOptions serve_start_options(const ServeArgs& args, const HostSetting& host) {
  StartOptions options = start_options({args.rows, args.cols, args.cell_width, args.cell_height});
  options.term = args.term;
  options.init = args.init;
  options.shell_id = args.shell_id;
  options.cmd_clink = args.cmd_clink;
  options.shell_integration = args.shell_integration ? ShellIntegration::On : ShellIntegration::Off;
  // Without a program, args.args is ignored and the command from start_options stays.
  if (args.program) {
    options.command.program = *args.program;
    options.command.args = args.args;
  }
  remove_env(options.command, "MARLINTH_SHELL_ENV");
  for (const auto& pair : args.env) set_env(options.command, pair.name, pair.value);
  // Given --env A=1 and a shell_env pair A=2, the program sees A=2.
  for (const auto& pair : host.shell_env) set_env(options.command, pair.name, pair.value);
  if (args.id) set_env(options.command, "MARLINTH_SESSION", ipc::format_session_id(*args.id));
  options.command.cwd = working_folder(args.cwd, host.home);
  return options;
}

StartOptions dump_start_options(const DumpArgs& args) {
  StartOptions options = start_options({args.rows, args.cols, 0, 0});
  if (args.shell) {
    options.command.program = *args.shell;
    // Arguments already in the options were not meant for this shell, so they are dropped.
    options.command.args.clear();
  }
  options.shell_id = args.shell_id;
  options.cmd_clink = args.cmd_clink;
  options.shell_integration = args.shell_integration ? ShellIntegration::On : ShellIntegration::Off;
  return options;
}

}  // namespace marlinth::session
