#pragma once
// Turning the `serve` and `dump` options into the program's start options:
// the size, the program, the working folder and the environment changes.
//
// Environment changes are appended in a fixed order so that, for any name,
// the last one wins: MARLINTH_SHELL_ENV removed, the --env pairs, then those
// of MARLINTH_SHELL_ENV, then MARLINTH_SESSION.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "session/command_line.hpp"
#include "session/start_program.hpp"
#include "vt/terminal_options.hpp"

namespace marlinth::session {

// What the options are combined with, read from the environment by the caller.
struct HostSetting {
  std::vector<EnvPair> shell_env;   // decoded MARLINTH_SHELL_ENV
  std::optional<std::string> home;  // HOME, else the password database
  bool decrqcra = false;            // MARLINTH_TEST_DECRQCRA is "1"
};

// HOME, else the password database's home folder; none when neither has one.
std::optional<std::string> home_folder();
// The host's own reading of MARLINTH_SHELL_ENV, HOME and MARLINTH_TEST_DECRQCRA.
HostSetting host_setting();

// A leading "~" or "~/" in `cwd` becomes the home folder; the result is used
// when it is an existing folder, else the home folder is. None when the home
// folder is unknown (the program then inherits the host's).
std::optional<std::string> working_folder(const std::optional<std::string>& cwd,
                                          const std::optional<std::string>& home);

StartOptions serve_start_options(const ServeArgs& args, const HostSetting& host);
StartOptions dump_start_options(const DumpArgs& args);

// The options of the session's terminal object.
vt::TerminalOptions terminal_options(const HostSetting& host);

}  // namespace marlinth::session
