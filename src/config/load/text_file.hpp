#pragma once
// Reading a settings or policy file whole, as UTF-8 text.
//
// Only regular files are read (links followed): a FIFO or a device named as a
// settings file would block every program that loads it. A file above its
// size limit is refused before anything is allocated for it.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

#include "base/read_file.hpp"

namespace marlinth::config {

// Settings files are a few KiB; anything this large is a mistake (a log or a
// disk image named by `include`) and would stall every program's start.
inline constexpr size_t kMaxConfigFileBytes = 16 * 1024 * 1024;

enum class FileMissing : bool { No, Yes };

struct FileReadError {
  // The file does not exist (ENOENT), as opposed to any other failure.
  FileMissing missing = FileMissing::No;
  // The system's error text ("Permission denied (os error 13)") or our own.
  std::string text;
};

// What a failed read of a file of at most `max_bytes` (base/read_file.hpp)
// tells the user.
FileReadError file_read_error(const base::FileReadFailure& failure, size_t max_bytes);

// A settings file: at most kMaxConfigFileBytes of UTF-8.
[[nodiscard]] std::expected<std::string, FileReadError> read_text_file(
    const std::filesystem::path& path);

}  // namespace marlinth::config
