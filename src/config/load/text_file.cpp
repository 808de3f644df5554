#include "config/load/text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cerrno>

#include "base/error.hpp"
#include "base/unique_fd.hpp"
#include "base/utf8.hpp"

namespace marlinth::config {
namespace {

std::unexpected<FileReadError> system_failure(int errnum) {
  return std::unexpected(FileReadError{errnum == ENOENT ? FileMissing::Yes : FileMissing::No,
                                       base::os_error(errnum).text()});
}

std::unexpected<FileReadError> too_large(size_t max_bytes) {
  return std::unexpected(
      FileReadError{FileMissing::No, fmt::format("it is larger than {} MiB", max_bytes >> 20)});
}

}  // namespace

std::expected<std::string, FileReadError> read_regular_file(const std::filesystem::path& path,
                                                            size_t max_bytes) {
  // Non-blocking, so a FIFO in the file's place cannot hang the open.
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return system_failure(errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return system_failure(errno);
  if (S_ISDIR(info.st_mode)) return system_failure(EISDIR);
  if (!S_ISREG(info.st_mode)) {
    return std::unexpected(FileReadError{FileMissing::No, "it isn't a regular file"});
  }
  if (static_cast<uintmax_t>(info.st_size) > max_bytes) return too_large(max_bytes);
  std::string text;
  text.reserve(static_cast<size_t>(info.st_size));
  char chunk[16384];
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return system_failure(errno);
    if (got == 0) break;
    // The file may grow while it is read.
    if (text.size() + static_cast<size_t>(got) > max_bytes) return too_large(max_bytes);
    text.append(chunk, static_cast<size_t>(got));
  }
  return text;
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
