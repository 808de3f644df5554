#pragma once
// Reading one theme file from the themes folder, bounded: only a regular file
// (after following links) is read, without blocking on open, and never more
// than the size cap plus one byte, so a FIFO or a link to a device named
// "x.toml" cannot hang the scan or exhaust memory while the store is locked.

#include <filesystem>
#include <string>

#include "base/error.hpp"

namespace marlinth::config::detail {

// The file's bytes, unchecked, or why they were not read: a ThemeError
// (TooBig, NotRegularFile) or the system's error. A file that grows past the
// cap while it is read is TooBig too.
[[nodiscard]] base::Result<std::string> read_bounded_file(const std::filesystem::path& path);

// The file's text, or why it was not read: as read_bounded_file, or
// ThemeError::NotUtf8.
[[nodiscard]] base::Result<std::string> read_theme_file(const std::filesystem::path& path);

}  // namespace marlinth::config::detail
