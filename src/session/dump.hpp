#pragma once
// `marlinth-session dump`: runs a shell headless in a pty, types each input
// followed by Enter, waits for the output to fall quiet after each, and
// prints the screen as text (and, when asked, the marks the session saw).
//
// The screen goes to `out` only once every input has been typed. The program
// is hung up afterwards and reaped (killed if it outlives the grace period),
// so nothing is left running behind the command.

#include <cstdio>

#include "base/error.hpp"
#include "session/command_line.hpp"
#include "session/serve_options.hpp"

namespace marlinth::session {

enum class DumpError {
  StartShell,
  Write,
};
std::string_view describe(DumpError error);

[[nodiscard]] base::Status run_dump(const DumpArgs& args, const HostSetting& host, std::FILE* out);

}  // namespace marlinth::session
