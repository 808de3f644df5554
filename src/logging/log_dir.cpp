/*
 * Works out the folder from environment variables read anew at each call; nothing here creates or
 * checks it, so the path handed back may not exist yet.
 */
#include "logging/log_dir.hpp"

#include <cstdlib>

namespace marlinth::logging {

std::optional<std::filesystem::path> default_log_dir() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
    return std::filesystem::path(state) / "marlinth";
  if (const char* home = std::getenv("HOME"))
    return std::filesystem::path(home) / ".local/state/marlinth";
  return std::nullopt;
}

std::optional<std::filesystem::path> log_dir() {
  if (const char* dir = std::getenv("MARLINTH_LOG_DIR"); dir && *dir)
    return std::filesystem::path(dir);
  return default_log_dir();
}

}  // namespace marlinth::logging
