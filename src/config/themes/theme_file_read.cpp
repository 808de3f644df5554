#include "config/themes/theme_file_read.hpp"

#include <cerrno>

#include "base/read_file.hpp"
#include "base/utf8.hpp"
#include "config/themes/theme_file.hpp"
#include "config/themes/theme_store.hpp"

namespace marlinth::config::detail {

base::Result<std::string> read_bounded_file(const std::filesystem::path& path) {
  auto text = base::read_regular_file(path, kMaxThemeFileBytes);
  if (text) return std::move(*text);
  const base::FileReadFailure& failure = text.error();
  switch (failure.error) {
    case base::FileReadError::System:
      if (failure.errnum == EISDIR) return std::unexpected(ThemeError::NotRegularFile);
      return std::unexpected(base::os_error(failure.errnum));
    case base::FileReadError::NotRegularFile:
      return std::unexpected(ThemeError::NotRegularFile);
    case base::FileReadError::TooLarge:
      return std::unexpected(ThemeError::TooBig);
  }
  return std::unexpected(base::Error(std::string(describe(failure.error))));
}

base::Result<std::string> read_theme_file(const std::filesystem::path& path) {
  auto text = read_bounded_file(path);
  if (text && !base::is_valid_utf8(*text)) return std::unexpected(ThemeError::NotUtf8);
  return text;
}

}  // namespace marlinth::config::detail
