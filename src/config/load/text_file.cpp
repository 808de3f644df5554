/*
 * Reads a file through the base reader and turns each kind of failure into a short text for the
 * user, keeping "does not exist" apart from the rest.
 */
#include "config/load/text_file.hpp"

#include <cerrno>

#include <fmt/format.h>

#include "base/error.hpp"

namespace marlinth::config {

FileReadError file_read_error(const base::FileReadFailure& failure, size_t max_bytes) {
  switch (failure.error) {
    case base::FileReadError::System:
      return {failure.errnum == ENOENT ? FileMissing::Yes : FileMissing::No,
              base::os_error(failure.errnum).text()};
    case base::FileReadError::NotRegularFile:
      return {FileMissing::No, "it isn't a regular file"};
    case base::FileReadError::TooLarge:
      // Shifting by 20 bits divides by 1024 * 1024, so a limit of 16777216 bytes shows as 16 MiB;
      // a fraction of a MiB would be dropped.
      return {FileMissing::No, fmt::format("it is larger than {} MiB", max_bytes >> 20)};
    case base::FileReadError::NotUtf8:
      return {FileMissing::No, "it isn't UTF-8 text"};
  }
  return {FileMissing::No, std::string(describe(failure.error))};
}

std::expected<std::string, FileReadError> read_text_file(const std::filesystem::path& path) {
  auto text = base::read_text_file(path, kMaxConfigFileBytes);
  if (!text) return std::unexpected(file_read_error(text.error(), kMaxConfigFileBytes));
  return std::move(*text);
}

}  // namespace marlinth::config
