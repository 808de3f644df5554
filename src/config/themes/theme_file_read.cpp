#include "config/themes/theme_file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/unique_fd.hpp"
#include "base/utf8.hpp"
#include "config/themes/theme_file.hpp"
#include "config/themes/theme_store.hpp"

namespace marlinth::config::detail {

base::Result<std::string> read_bounded_file(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return std::unexpected(base::os_error(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(base::os_error(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(ThemeError::NotRegularFile);
  if (static_cast<uintmax_t>(st.st_size) > kMaxThemeFileBytes)
    return std::unexpected(ThemeError::TooBig);

  // The size may change between fstat and read: read one byte past the cap to
  // tell a file that grew from one that fits exactly.
  constexpr size_t kReadLimit = kMaxThemeFileBytes + 1;
  std::string text(static_cast<size_t>(st.st_size) + 1, '\0');
  size_t filled = 0;
  while (filled < kReadLimit) {
    if (filled == text.size()) text.resize(kReadLimit);
    ssize_t n = ::read(fd.get(), text.data() + filled, text.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(base::os_error(errno));
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  if (filled > kMaxThemeFileBytes) return std::unexpected(ThemeError::TooBig);
  text.resize(filled);
  return text;
}

base::Result<std::string> read_theme_file(const std::filesystem::path& path) {
  auto text = read_bounded_file(path);
  if (text && !base::is_valid_utf8(*text)) return std::unexpected(ThemeError::NotUtf8);
  return text;
}

}  // namespace marlinth::config::detail
