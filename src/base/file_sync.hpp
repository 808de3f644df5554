#pragma once
// Flushing to the device what must survive a crash or a power cut: a file's
// bytes before it is renamed into place, and then its folder, so that the
// rename itself lasts. An interrupted flush is retried.

#include <filesystem>

#include "base/error.hpp"

namespace marlinth::base {

// fsync(2) of an open file; on failure the system's error.
[[nodiscard]] Status sync_file(int fd);

// Opens `folder` and flushes it; on failure the system's error.
[[nodiscard]] Status sync_folder(const std::filesystem::path& folder);

}  // namespace marlinth::base
