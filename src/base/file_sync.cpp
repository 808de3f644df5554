/*
 * Repeats fsync until it succeeds or fails with something other than EINTR; a folder gets a
 * short-lived read-only descriptor for the same loop.
 */
#include "base/file_sync.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/unique_fd.hpp"

namespace marlinth::base {

Status sync_file(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return std::unexpected(os_error(errno));
  }
  return {};
}

Status sync_folder(const std::filesystem::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return std::unexpected(os_error(errno));
  return sync_file(fd.get());
}

}  // namespace marlinth::base
