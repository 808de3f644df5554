#include "daemon/layout/durable_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/error.hpp"
#include "base/file_sync.hpp"
#include "base/unique_fd.hpp"
#include "base/write_all.hpp"

namespace marlinth::daemon {
namespace {

std::unexpected<std::string> system_failure(int errnum) {
  return std::unexpected(base::os_error(errnum).text());
}

[[nodiscard]] std::expected<void, std::string> as_text(base::Status status) {
  if (!status) return std::unexpected(status.error().chain());
  return {};
}

[[nodiscard]] std::expected<void, std::string> write_flushed(const std::filesystem::path& path,
                                                             std::string_view bytes) {
  // Non-blocking only so that a FIFO in the file's place fails the open
  // (ENXIO) instead of hanging the save; writes to a regular file ignore it.
  base::UniqueFd fd(::open(
      path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
  if (!fd) return system_failure(errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return system_failure(errno);
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("it isn't a regular file"));
  // A temporary file left by an older writer keeps its mode through O_CREAT.
  if ((info.st_mode & 07777) != 0600 && ::fchmod(fd.get(), 0600) != 0) return system_failure(errno);
  if (!bytes.empty() && !base::write_all(fd.get(), bytes)) return system_failure(errno);
  if (auto synced = base::sync_file(fd.get()); !synced) return as_text(synced);
  // close() reports a delayed write error on some file systems (NFS).
  if (::close(fd.release()) != 0) return system_failure(errno);
  return {};
}

}  // namespace

std::expected<void, std::string> replace_file(const std::filesystem::path& target,
                                              const std::filesystem::path& temporary,
                                              std::string_view bytes) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return system_failure(error.value());
  if (auto written = write_flushed(temporary, bytes); !written) return written;
  if (::rename(temporary.c_str(), target.c_str()) != 0) return system_failure(errno);
  return as_text(base::sync_folder(folder));
}

}  // namespace marlinth::daemon
