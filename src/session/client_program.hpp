#pragma once
// Where scripts in a pane find the command-line client: MARLINTH_CLI names it
// (the "marlinth" beside the session host, or in the outer application
// bundle's MacOS folder), and a bundle's Resources/bin joins the PATH.

#include <filesystem>
#include <optional>

#include "session/program_command.hpp"

namespace marlinth::session {

// OUTER.app/Contents for an executable at
// OUTER.app/Contents/Helpers/INNER.app/Contents/MacOS/EXE; else none.
std::optional<std::filesystem::path> app_bundle_contents(const std::filesystem::path& executable);

// Adds MARLINTH_CLI (at the front) and the bundle's PATH folder for a session
// host running from `executable`; unchanged where nothing is found.
ProgramCommand add_client_program(ProgramCommand command, const std::filesystem::path& executable);

// The session host's own executable, links resolved; none when unreadable.
std::optional<std::filesystem::path> own_executable();

}  // namespace marlinth::session
