#pragma once
// Where logs and crash reports go.

#include <filesystem>
#include <optional>

namespace marlinth::logging {

// "$XDG_STATE_HOME/marlinth" when that is set and not empty, else
// "$HOME/.local/state/marlinth" when HOME is set, else none.
std::optional<std::filesystem::path> default_log_dir();

// MARLINTH_LOG_DIR when set and not empty, else default_log_dir(). An empty
// value counts as unset so that no log or crash folder appears in whatever
// folder a program happens to start in.
std::optional<std::filesystem::path> log_dir();

}  // namespace marlinth::logging
