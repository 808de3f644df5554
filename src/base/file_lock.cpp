#include "base/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>
#include <utility>

#include "base/utf8.hpp"

namespace marlinth::base {
namespace {

using Clock = std::chrono::steady_clock;

// Tries again soon at first, as a change is over in milliseconds, then less
// often, so a long wait costs little.
constexpr std::chrono::milliseconds kFirstRetry{1};
constexpr std::chrono::milliseconds kLongestRetry{25};

std::string shown(const std::filesystem::path& path) {
  return utf8_lossy(path.native());
}

// "30 seconds"; a deadline of less than whole seconds in milliseconds.
std::string duration_text(std::chrono::milliseconds time) {
  if (time.count() % 1000 == 0) return fmt::format("{} seconds", time.count() / 1000);
  return fmt::format("{} milliseconds", time.count());
}

Error not_a_regular_file(const std::filesystem::path& lock_path) {
  return Error(fmt::format("the lock {} isn't a regular file", shown(lock_path)));
}

// Something other than a regular file at `path`, a link included.
bool something_else_at(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

// Only a regular file is taken for the lock. A link planted at its name is
// never followed, as O_CREAT would make the file it points to; a FIFO or a
// device is no file to take turns on, and O_NONBLOCK keeps opening one from
// waiting (flock ignores it).
[[nodiscard]] Result<UniqueFd> open_lock(const std::filesystem::path& lock_path) {
  UniqueFd fd(::open(lock_path.c_str(),
                     O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
  if (!fd) {
    const int error = errno;
    if (something_else_at(lock_path)) return std::unexpected(not_a_regular_file(lock_path));
    return std::unexpected(
        Error(fmt::format("opening the lock {}", shown(lock_path))).because(os_error(error)));
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    return std::unexpected(
        Error(fmt::format("opening the lock {}", shown(lock_path))).because(os_error(errno)));
  }
  if (!S_ISREG(info.st_mode)) return std::unexpected(not_a_regular_file(lock_path));
  return fd;
}

}  // namespace

std::filesystem::path lock_path_for(const std::filesystem::path& file) {
  return file.parent_path() / ("." + file.filename().native() + ".lock");
}

Result<FileLock> lock_file(const std::filesystem::path& file, std::chrono::milliseconds deadline) {
  const auto lock_path = lock_path_for(file);
  auto opened = open_lock(lock_path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  UniqueFd fd = std::move(*opened);
  const auto give_up = Clock::now() + deadline;
  auto retry = kFirstRetry;
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return FileLock(std::move(fd));
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      return std::unexpected(
          Error(fmt::format("locking {}", shown(lock_path))).because(os_error(errno)));
    }
    const auto now = Clock::now();
    if (now >= give_up) break;
    std::this_thread::sleep_for(std::min<Clock::duration>(retry, give_up - now));
    retry = std::min(retry * 2, kLongestRetry);
  }
  return std::unexpected(
      Error(fmt::format("another program is changing {}: its lock {} stayed taken for {}",
                        shown(file), shown(lock_path), duration_text(deadline))));
}

}  // namespace marlinth::base
