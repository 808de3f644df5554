/*
 * Opens a file, checks it through the descriptor and reads it into a buffer that grows as needed,
 * up to one byte over the bound. The text reader runs the byte reader first and passes its
 * failures on unchanged.
 */
#include "base/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/unique_fd.hpp"
#include "base/utf8.hpp"

namespace marlinth::base {
namespace {

std::unexpected<FileReadFailure> failed(FileReadError error, int errnum = 0) {
  return std::unexpected(FileReadFailure{error, errnum});
}

}  // namespace

std::string_view describe(FileReadError error) {
  switch (error) {
    case FileReadError::System:
      return "the system refused";
    case FileReadError::NotRegularFile:
      return "it isn't a regular file";
    case FileReadError::TooLarge:
      return "it is too large";
    case FileReadError::NotUtf8:
      return "it isn't UTF-8 text";
  }
  return "unknown file read error";
}

std::expected<std::string, FileReadFailure> read_regular_file(const std::filesystem::path& path,
                                                              size_t max_bytes, Links links) {
  const int follow = links == Links::Keep ? O_NOFOLLOW : 0;
  // O_NOCTTY keeps a terminal at this path from becoming the controlling one before the type check
  // refuses it.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | follow));
  if (!fd) return failed(FileReadError::System, errno);
  struct stat info {};
  // Asks the open descriptor, not the path, so the file checked is the one read even if the name
  // is replaced meanwhile.
  if (::fstat(fd.get(), &info) != 0) return failed(FileReadError::System, errno);
  if (S_ISDIR(info.st_mode)) return failed(FileReadError::System, EISDIR);
  if (!S_ISREG(info.st_mode)) return failed(FileReadError::NotRegularFile);
  if (static_cast<uintmax_t>(info.st_size) > max_bytes) return failed(FileReadError::TooLarge);

  // One byte past the bound tells a file that grew from one that fits exactly.
  const size_t read_limit = max_bytes + 1;
  // The extra byte leaves room for the read that finds the end: a 10-byte file gets 11, the first
  // read can fill 10 and the next returns 0 without growing the buffer.
  std::string text(std::min(static_cast<size_t>(info.st_size) + 1, read_limit), '\0');
  size_t filled = 0;
  while (filled < read_limit) {
    // A file reporting size 0 starts with one byte, then grows to 4096, 8192 and so on, capped at
    // the limit.
    if (filled == text.size())
      text.resize(std::min(read_limit, std::max<size_t>(4096, 2 * filled)));
    const ssize_t got = ::read(fd.get(), text.data() + filled, text.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failed(FileReadError::System, errno);
    if (got == 0) break;
    filled += static_cast<size_t>(got);
  }
  if (filled > max_bytes) return failed(FileReadError::TooLarge);
  text.resize(filled);
  return text;
}

std::expected<std::string, FileReadFailure> read_text_file(const std::filesystem::path& path,
                                                           size_t max_bytes, Links links) {
  auto text = read_regular_file(path, max_bytes, links);
  if (text && !is_valid_utf8(*text)) return failed(FileReadError::NotUtf8);
  return text;
}

}  // namespace marlinth::base
