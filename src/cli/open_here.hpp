#pragma once
// What `marlinth` alone does: opens the current folder in the application.
// Inside a pane it asks the application, through the coordinator, for a tab
// beside that pane; elsewhere it starts `marlinth-app` itself, the one beside
// this program's real file (symbolic links followed), or, when this program
// lies inside an application bundle, the bundle through /usr/bin/open. It
// never starts the coordinator.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ipc/platform/spawn.hpp"

namespace marlinth::cli {

// The variables handed on explicitly when the bundle is started through
// `open`, which does not pass the caller's environment.
inline constexpr std::string_view kBundleEnvNames[] = {"MARLINTH_INSTANCE", "MARLINTH_CONFIG",
                                                       "MARLINTH_STATE_DIR", "MARLINTH_LOG_DIR",
                                                       "MARLINTH_LOG"};

// Reads a variable: its value when set (and valid UTF-8), else none.
using EnvLookup = std::optional<std::string> (*)(std::string_view name);

// The command that starts the application for this program's canonical path
// and the folder.
ipc::Command app_command(const std::filesystem::path& own_exe, const std::string& folder,
                         EnvLookup env);

}  // namespace marlinth::cli
