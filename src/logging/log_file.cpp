#include "logging/log_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <fmt/format.h>

#include "base/error.hpp"
#include "base/write_all.hpp"

namespace marlinth::logging {
namespace {

using Clock = std::chrono::steady_clock;

// A failed open is tried again on a later line, but not more often than this.
constexpr auto kReopenPause = std::chrono::seconds(1);

// Creates the folder chain with mode 0700: logs are no one else's business.
[[nodiscard]] base::Status make_folders(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& piece : folder) {
    partial /= piece;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected(base::os_error(errno));
  }
  return {};
}

// A folder where only this user (or the administrator) can add, remove or
// replace files.
[[nodiscard]] base::Status check_folder(const std::filesystem::path& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return std::unexpected(base::os_error(errno));
  if (status.st_uid != ::geteuid() && status.st_uid != 0)
    return std::unexpected(base::Error("its folder belongs to another user"));
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return std::unexpected(base::Error("other users can write to its folder"));
  return {};
}

[[nodiscard]] base::Result<base::UniqueFd> open_checked(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  if (auto made = make_folders(folder); !made) return std::unexpected(std::move(made.error()));
  if (auto safe = check_folder(folder); !safe) return std::unexpected(std::move(safe.error()));
  // Non-blocking so that a pipe put in the file's place cannot hang the open.
  base::UniqueFd fd(::open(
      path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
  if (!fd) {
    if (errno == ELOOP)
      return std::unexpected(base::Error("it is a symbolic link, which isn't followed"));
    // A pipe with no reader, or a device file.
    if (errno == ENXIO) return std::unexpected(base::Error("it isn't a file of this user"));
    return std::unexpected(base::os_error(errno));
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return std::unexpected(base::os_error(errno));
  if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
    return std::unexpected(base::Error("it isn't a file of this user"));
  return fd;
}

}  // namespace

void LogFile::append(std::string_view line) {
  std::lock_guard lock(mutex_);
  if (!fd_ && !open_now()) return;
  rotate_if_grown();
  if (fd_) base::write_all(fd_.get(), line);
}

bool LogFile::open_now() {
  if (!path_) return false;
  const auto now = Clock::now();
  if (last_try_ && now - *last_try_ < kReopenPause) return false;
  last_try_ = now;
  auto opened = open_checked(*path_);
  if (!opened) {
    if (!failure_told_) {
      base::write_all(2, fmt::format("can't open the log file {}: {}\n", path_->string(),
                                     opened.error().chain()));
      failure_told_ = true;
    }
    return false;
  }
  fd_ = std::move(*opened);
  failure_told_ = false;
  return true;
}

void LogFile::rotate_if_grown() {
  struct stat held {};
  if (::fstat(fd_.get(), &held) != 0 || static_cast<uintmax_t>(held.st_size) <= kLogRotateBytes)
    return;
  // Set the file aside only while the path still names it: when another
  // process has done so already, the file at the path is the new one.
  struct stat named {};
  if (::lstat(path_->c_str(), &named) == 0 && named.st_dev == held.st_dev &&
      named.st_ino == held.st_ino) {
    std::filesystem::path old = *path_;
    old.replace_extension("log.old");
    ::rename(path_->c_str(), old.c_str());
  }
  fd_.reset();
  last_try_.reset();
  open_now();
}

}  // namespace marlinth::logging
