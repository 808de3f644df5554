#pragma once
// Diagnostic logs of the session host and the coordinator.
//
// One file per program and instance ("session.log", "session-work.log") in the
// log folder, opened on the first line that passes the filter and set aside
// as "*.log.old" once it grows past 5 MiB (logging/log_file.hpp). Every line
// is "[pid] " then a UTC time stamp, the level, the target and the message
// with its control characters escaped, and is handed to the system in one
// write on an append-only descriptor so lines of several processes sharing
// the file do not interleave. The filter comes from
// MARLINTH_LOG ("warn" when unset or unreadable): comma-separated directives,
// each a level or "target=level", where a target also covers the targets
// below it ("marlinthd" covers "marlinthd::layout").
//
// Targets are module paths; code logs through logger("marlinthd::layout").
// Nothing is buffered across lines, so a program that ends with _exit loses none.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/logger.h>

namespace marlinth::logging {

// Sets up logging for this process. An `instance` that is not a valid instance
// name (base/instance.hpp) counts as none. Returns the log file's path, if
// there is a log folder.
// Never fails: problems degrade to less logging. Call once, before any logging.
std::optional<std::filesystem::path> setup_logging(std::string_view program,
                                                   std::optional<std::string_view> instance);

// The logger of one target. Before setup_logging (and in the client, which
// keeps no log) it writes nowhere.
std::shared_ptr<spdlog::logger> logger(std::string_view target);

}  // namespace marlinth::logging
