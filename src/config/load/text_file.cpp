#include "config/load/text_file.hpp"

#include <cerrno>

#include <fmt/format.h>

#include "base/error.hpp"
#include "base/read_file.hpp"
#include "base/utf8.hpp"

namespace marlinth::config {
namespace {

FileReadError settings_failure(const base::FileReadFailure& failure, size_t max_bytes) {
  switch (failure.error) {
    case base::FileReadError::System:
      return {failure.errnum == ENOENT ? FileMissing::Yes : FileMissing::No,
              base::os_error(failure.errnum).text()};
    case base::FileReadError::NotRegularFile:
      return {FileMissing::No, "it isn't a regular file"};
    case base::FileReadError::TooLarge:
      return {FileMissing::No, fmt::format("it is larger than {} MiB", max_bytes >> 20)};
  }
  return {FileMissing::No, std::string(describe(failure.error))};
}

}  // namespace

std::expected<std::string, FileReadError> read_regular_file(const std::filesystem::path& path,
                                                            size_t max_bytes) {
  auto text = base::read_regular_file(path, max_bytes);
  if (!text) return std::unexpected(settings_failure(text.error(), max_bytes));
  return std::move(*text);
}

std::expected<std::string, FileReadError> read_text_file(const std::filesystem::path& path) {
  auto text = read_regular_file(path, kMaxConfigFileBytes);
  if (!text) return text;
  if (!base::is_valid_utf8(*text)) {
    return std::unexpected(FileReadError{FileMissing::No, "it isn't UTF-8 text"});
  }
  return text;
}

}  // namespace marlinth::config
