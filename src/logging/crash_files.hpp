#pragma once
// The crash folder and its report files.
//
// One folder per user and instance, "{log folder}/crashes[/{instance}]",
// shared by every program: reports hold paths and messages, so the folder is
// made 0700 and each report 0600, created exclusively without following a
// link planted in its place. Report files are named
// "{crash name}-{seconds since 1970}-{process id}.txt" (".seen.txt" once a
// user has looked at it); the folder keeps the 20 newest of them.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/error.hpp"

namespace marlinth::logging {

// Reports kept in the folder; older ones go when a new one is written.
inline constexpr size_t kKeptReports = 20;

// The crash folder: the log folder (logging/log_dir.hpp) joined with
// "crashes" and the instance when one is given and is a valid instance name
// (base/instance.hpp); none without a log folder.
std::optional<std::filesystem::path> crash_dir(std::optional<std::string_view> instance);

// Creates the folder and its missing parents, each new one 0700.
[[nodiscard]] base::Status create_private_folders(const std::filesystem::path& folder);

// A report file found in the crash folder.
struct CrashFile {
  std::filesystem::path path;
  uint64_t seconds;
};

// None when the name is not that of a report ("notes.txt").
std::optional<CrashFile> parse_crash_file(const std::filesystem::path& path);

// Removes all but the kKeptReports newest reports; what cannot be listed,
// parsed or removed is passed over in silence.
void keep_newest_reports(const std::filesystem::path& folder);

// Writes `text` as the report "{crash_name}-{seconds}-{pid}.txt" in `folder`
// and keeps the newest reports. When this process already wrote a report of
// that name (a second panic in the same second), appends "\nThen:\n\n" and the
// text to it instead. Gives the report's path, or the system's error.
[[nodiscard]] base::Result<std::filesystem::path> save_report(const std::filesystem::path& folder,
                                                              std::string_view crash_name,
                                                              int64_t seconds, pid_t pid,
                                                              std::string_view text);

}  // namespace marlinth::logging
