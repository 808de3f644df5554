// bash: started in POSIX mode so that it reads only the file named by ENV,
// our script, which leaves POSIX mode and reads the start-up files bash
// would have read, honouring the user's --norc, --noprofile and rc file.

#include <chrono>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "logging/log_setup.hpp"
#include "session/bash_version_cache.hpp"
#include "session/launch_rules.hpp"
#include "session/log_targets.hpp"
#include "shells/bash_version.hpp"
#include "shells/child_output.hpp"
#include "shells/integration_scripts.hpp"

namespace marlinth::session::detail {
namespace {

struct BashArgs {
  std::vector<std::string> args{"--posix"};
  std::string inject = "1";
  std::optional<std::string> rc_file;
};

// None when an argument is outside the list (bash -c, a script, ...).
std::optional<BashArgs> bash_args(const std::vector<std::string>& given) {
  BashArgs out;
  for (size_t i = 0; i < given.size(); ++i) {
    const std::string& arg = given[i];
    if (arg == "-i" || arg == "-l" || arg == "--login") {
      out.args.push_back(arg);
    } else if (arg == "--norc" || arg == "--noprofile") {
      out.inject += " " + arg;
    } else if (arg == "--rcfile" || arg == "--init-file") {
      // A NUL cannot travel in an environment value.
      if (i + 1 == given.size() || given[i + 1].find('\0') != std::string::npos)
        return std::nullopt;
      out.rc_file = given[++i];
    } else {
      return std::nullopt;
    }
  }
  return out;
}

std::optional<uint32_t> probe_bash_major(const std::string& program) {
  const std::vector<std::string> version_arg{"--version"};
  auto probe =
      shells::run_for_output(program, version_arg, {kBashProbeDeadline, kMaxBashProbeOutput});
  if (!probe) return std::nullopt;
  return shells::bash_major_version(base::utf8_lossy(probe->output));
}

// The probe starts a whole bash, a large part of a session's start, so its
// answer is kept for the file it ran (bash_version_cache.hpp).
std::optional<uint32_t> bash_major(const std::string& program, const std::string& folder) {
  const auto before = program_identity(program);
  if (before)
    if (auto cached = cached_bash_major(folder, *before)) return cached;
  const auto probed_at = std::chrono::system_clock::now();
  auto major = probe_bash_major(program);
  if (major && before && program_identity(program) == before)
    remember_bash_major(folder, *before, probed_at, *major);
  return major;
}

// bash 3 does not read ENV in POSIX mode and would stay in POSIX mode.
bool bash_is_new_enough(const std::string& program, const std::string& folder) {
  const auto major = bash_major(program, folder);
  if (major && *major >= shells::kFirstIntegratedBash) return true;
  logging::logger(kIntegrationLog)
      ->info("not loading the shell integration into bash {}", major ? fmt::to_string(*major) : "");
  return false;
}

// bash expands ENV: a "$", a backquote or a backslash in the path would
// make it name another file.
bool expands_in_env(std::string_view path) {
  return path.find_first_of("$`\\") != std::string_view::npos;
}

}  // namespace

ProgramCommand bash_launch(ProgramCommand command, const std::string& folder,
                           const shells::ShellPaths& paths) {
  // The arguments first: a bash that runs a command line needs no probe.
  auto args = bash_args(command.args);
  if (!args) return command;
  if (!bash_is_new_enough(command.program, folder)) return command;

  std::string script = folder + "/" + std::string(shells::kBashScript);
  if (paths.kind == shells::ShellPaths::Kind::Msys ||
      paths.kind == shells::ShellPaths::Kind::Cygwin) {
    if (auto spelled = shells::shell_path_from_host(paths, script)) script = *spelled;
  }
  if (expands_in_env(script)) {
    logging::logger(kIntegrationLog)
        ->info("not loading the shell integration into bash: ENV would expand its path {}", script);
    return command;
  }

  auto old_env = current_env(command, "ENV");
  auto histfile = current_env(command, "HISTFILE");
  auto home = current_env(command, "HOME");
  command = set_program_args(std::move(command), std::move(args->args));
  set_env(command, "ENV", script);
  set_env(command, "MARLINTH_BASH_INJECT", args->inject);
  if (old_env) set_env(command, "MARLINTH_BASH_ENV", *old_env);
  if (args->rc_file) set_env(command, "MARLINTH_BASH_RCFILE", *args->rc_file);
  if (!histfile) {
    // POSIX mode would pick ~/.sh_history; the script stops exporting it.
    set_env(command, "MARLINTH_BASH_HISTFILE", "1");
    if (home) set_env(command, "HISTFILE", *home + "/.bash_history");
  }
  return command;
}

}  // namespace marlinth::session::detail
