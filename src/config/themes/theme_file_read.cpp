/*
 * Reads a theme file through the capped base readers and turns each failure into the ThemeError,
 * system error or plain text that callers test or show. The two readers differ only in whether the
 * text must be UTF-8.
 */
#include "config/themes/theme_file_read.hpp"

#include <cerrno>

#include "base/read_file.hpp"
#include "config/themes/theme_file.hpp"
#include "config/themes/theme_store.hpp"

namespace marlinth::config::detail {
namespace {

base::Error theme_read_error(const base::FileReadFailure& failure) {
  switch (failure.error) {
    case base::FileReadError::System:
      // Opening or reading a directory can surface as a system error, so EISDIR joins the
      // not-regular-file case; import then reports it as no theme file.
      if (failure.errnum == EISDIR) return ThemeError::NotRegularFile;
      return base::os_error(failure.errnum);
    case base::FileReadError::NotRegularFile:
      return ThemeError::NotRegularFile;
    case base::FileReadError::TooLarge:
      return ThemeError::TooBig;
    case base::FileReadError::NotUtf8:
      return ThemeError::NotUtf8;
  }
  // Reached only for a value that has no case above; its own description becomes the message.
  return base::Error(std::string(describe(failure.error)));
}

}  // namespace

base::Result<std::string> read_bounded_file(const std::filesystem::path& path) {
  auto bytes = base::read_regular_file(path, kMaxThemeFileBytes);
  if (!bytes) return std::unexpected(theme_read_error(bytes.error()));
  return std::move(*bytes);
}

base::Result<std::string> read_theme_file(const std::filesystem::path& path) {
  auto text = base::read_text_file(path, kMaxThemeFileBytes);
  if (!text) return std::unexpected(theme_read_error(text.error()));
  return std::move(*text);
}

}  // namespace marlinth::config::detail
