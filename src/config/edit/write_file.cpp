#include "config/edit/write_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "base/file_sync.hpp"
#include "base/read_file.hpp"
#include "base/unique_fd.hpp"
#include "base/utf8.hpp"
#include "base/write_all.hpp"

namespace marlinth::config::edit {
namespace {

namespace fs = std::filesystem;

// Names tried for the temporary file before giving up: each taken name is a
// leftover of a crashed writer or something planted, and sixteen random ones
// all taken means the folder is not ours to write in.
constexpr int kTemporaryNameTries = 16;
// /proc/self/status is a few KiB.
constexpr size_t kMaxStatusBytes = 64 * 1024;

std::unexpected<base::Error> failure(int errnum) {
  return std::unexpected(base::os_error(errnum));
}

// Reading the mask through umask(2) means setting it for a moment, which
// races with other threads creating files; /proc shows it without a change.
mode_t process_umask() {
  if (auto status = base::read_regular_file("/proc/self/status", kMaxStatusBytes)) {
    const std::string_view text = *status;
    const size_t at = text.find("\nUmask:");
    if (at != std::string_view::npos) {
      size_t begin = at + 7;
      while (begin < text.size() && (text[begin] == '\t' || text[begin] == ' ')) ++begin;
      unsigned mask = 0;
      const auto [end, error] =
          std::from_chars(text.data() + begin, text.data() + text.size(), mask, 8);
      if (error == std::errc() && end != text.data() + begin) return static_cast<mode_t>(mask);
    }
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// The bits the replaced file has, or those a new file would get.
mode_t final_mode(const fs::path& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) return info.st_mode & 07777;
  return 0666 & ~process_umask();
}

fs::path folder_of(const fs::path& path) {
  fs::path folder = path.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

std::string file_name_of(const fs::path& path) {
  const fs::path name = path.filename();
  return name.empty() ? std::string("config") : base::utf8_lossy(name.native());
}

// A temporary file this call created, removed again unless it was put in
// place.
class Temporary {
 public:
  Temporary(base::UniqueFd fd, fs::path path) : fd_(std::move(fd)), path_(std::move(path)) {}
  Temporary(Temporary&& other) noexcept
      : fd_(std::move(other.fd_)), path_(std::exchange(other.path_, {})), placed_(other.placed_) {}
  Temporary& operator=(Temporary&&) = delete;
  ~Temporary() {
    fd_.reset();
    if (!placed_ && !path_.empty()) ::unlink(path_.c_str());
  }

  int fd() const { return fd_.get(); }
  const fs::path& path() const { return path_; }
  // Closes it, reporting a delayed write error (some file systems give one
  // only here).
  [[nodiscard]] base::Status close() {
    if (::close(fd_.release()) != 0) return failure(errno);
    return {};
  }
  void placed() { placed_ = true; }

 private:
  base::UniqueFd fd_;
  fs::path path_;
  bool placed_ = false;
};

base::UniqueFd create_exclusive(const fs::path& path) {
  return base::UniqueFd(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

[[nodiscard]] base::Result<Temporary> create_temporary(const fs::path& target) {
  const fs::path first = temporary_path(target);
  if (base::UniqueFd fd = create_exclusive(first)) return Temporary(std::move(fd), first);
  if (errno != EEXIST) return failure(errno);
  std::random_device random;
  const fs::path folder = folder_of(target);
  const std::string name = file_name_of(target);
  for (int i = 0; i < kTemporaryNameTries; ++i) {
    const fs::path other = folder / fmt::format(".{}.{}.{:08x}.tmp", name, ::getpid(),
                                                static_cast<uint32_t>(random()));
    if (base::UniqueFd fd = create_exclusive(other)) return Temporary(std::move(fd), other);
    if (errno != EEXIST) return failure(errno);
  }
  return failure(EEXIST);
}

// Everything up to the rename: the folders, the temporary file with its final
// bits and the whole text, flushed and closed.
[[nodiscard]] base::Result<Temporary> write_temporary(const fs::path& target,
                                                      std::string_view text) {
  std::error_code error;
  fs::create_directories(folder_of(target), error);
  if (error) return failure(error.value());
  auto temporary = create_temporary(target);
  if (!temporary) return std::unexpected(temporary.error());
  if (::fchmod(temporary->fd(), final_mode(target)) != 0) return failure(errno);
  if (!text.empty() && !base::write_all(temporary->fd(), text)) return failure(errno);
  if (auto synced = base::sync_file(temporary->fd()); !synced)
    return std::unexpected(synced.error());
  if (auto closed = temporary->close(); !closed) return std::unexpected(closed.error());
  return temporary;
}

// Puts the temporary file at `target` only when nothing is there; false when
// something is.
[[nodiscard]] base::Result<bool> rename_no_replace(const fs::path& from, const fs::path& target) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno == EEXIST) return false;
  // File systems without the flag: a hard link is made only where nothing is.
  if (errno != EINVAL && errno != ENOSYS) return failure(errno);
  if (::link(from.c_str(), target.c_str()) != 0) {
    if (errno == EEXIST) return false;
    return failure(errno);
  }
  ::unlink(from.c_str());
  return true;
}

}  // namespace

fs::path temporary_path(const fs::path& path) {
  return folder_of(path) / fmt::format(".{}.{}.tmp", file_name_of(path), ::getpid());
}

base::Status write_file(const fs::path& path, std::string_view text) {
  auto temporary = write_temporary(path, text);
  if (!temporary) return std::unexpected(temporary.error());
  if (::rename(temporary->path().c_str(), path.c_str()) != 0) return failure(errno);
  temporary->placed();
  return base::sync_folder(folder_of(path));
}

base::Result<Placed> write_new_file(const fs::path& path, std::string_view text) {
  auto temporary = write_temporary(path, text);
  if (!temporary) return std::unexpected(temporary.error());
  auto renamed = rename_no_replace(temporary->path(), path);
  if (!renamed) return std::unexpected(renamed.error());
  if (!*renamed) return Placed::No;
  temporary->placed();
  if (auto flushed = base::sync_folder(folder_of(path)); !flushed) {
    return std::unexpected(flushed.error());
  }
  return Placed::Yes;
}

}  // namespace marlinth::config::edit
