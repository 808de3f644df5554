#include "base/replace_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/file_sync.hpp"
#include "base/read_file.hpp"
#include "base/unique_fd.hpp"
#include "base/utf8.hpp"
#include "base/write_all.hpp"

namespace marlinth::base {
namespace {

namespace fs = std::filesystem;

// Names tried for an own temporary file before giving up: each taken name is
// a leftover of a crashed writer or something planted, and sixteen random
// ones all taken means the folder is not ours to write in.
constexpr int kTemporaryNameTries = 16;
// /proc/self/status is a few KiB.
constexpr size_t kMaxStatusBytes = 64 * 1024;

std::unexpected<Error> failure(int errnum) {
  return std::unexpected(os_error(errnum));
}

// Reading the mask through umask(2) means setting it for a moment, which
// races with other threads creating files; /proc shows it without a change.
mode_t process_umask() {
  if (auto status = read_regular_file("/proc/self/status", kMaxStatusBytes)) {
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

mode_t final_mode(const fs::path& target, const FileWrite& how) {
  if (how.mode) return *how.mode;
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
  return name.empty() ? std::string("config") : utf8_lossy(name.native());
}

// The temporary file of one write; an own one is removed again unless it was
// put in place.
class Temporary {
 public:
  enum class Owned : bool { No, Yes };
  Temporary(UniqueFd fd, fs::path path, Owned owned)
      : fd_(std::move(fd)), path_(std::move(path)), owned_(owned) {}
  Temporary(Temporary&& other) noexcept
      : fd_(std::move(other.fd_)),
        path_(std::exchange(other.path_, {})),
        owned_(other.owned_),
        placed_(other.placed_) {}
  Temporary& operator=(Temporary&&) = delete;
  ~Temporary() {
    fd_.reset();
    if (owned_ == Owned::Yes && !placed_ && !path_.empty()) ::unlink(path_.c_str());
  }

  int fd() const { return fd_.get(); }
  const fs::path& path() const { return path_; }
  // Closes it, reporting a delayed write error (some file systems, NFS, give
  // one only here).
  [[nodiscard]] Status close() {
    if (::close(fd_.release()) != 0) return failure(errno);
    return {};
  }
  void placed() { placed_ = true; }

 private:
  UniqueFd fd_;
  fs::path path_;
  Owned owned_;
  bool placed_ = false;
};

UniqueFd create_exclusive(const fs::path& path) {
  return UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

[[nodiscard]] Result<Temporary> create_own_temporary(const fs::path& target) {
  const fs::path first = own_temporary_path(target);
  if (UniqueFd fd = create_exclusive(first))
    return Temporary(std::move(fd), first, Temporary::Owned::Yes);
  if (errno != EEXIST) return failure(errno);
  std::random_device random;
  const fs::path folder = folder_of(target);
  const std::string name = file_name_of(target);
  for (int i = 0; i < kTemporaryNameTries; ++i) {
    const fs::path other = folder / fmt::format(".{}.{}.{:08x}.tmp", name, ::getpid(),
                                                static_cast<uint32_t>(random()));
    if (UniqueFd fd = create_exclusive(other))
      return Temporary(std::move(fd), other, Temporary::Owned::Yes);
    if (errno != EEXIST) return failure(errno);
  }
  return failure(EEXIST);
}

[[nodiscard]] Result<Temporary> open_fixed_temporary(const fs::path& path) {
  // Non-blocking only so that a FIFO in the file's place fails the open
  // (ENXIO) instead of hanging the write; writes to a regular file ignore it.
  UniqueFd fd(::open(path.c_str(),
                     O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
  if (!fd) return failure(errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return failure(errno);
  if (!S_ISREG(info.st_mode)) return std::unexpected(FileWriteError::NotRegularFile);
  return Temporary(std::move(fd), path, Temporary::Owned::No);
}

// Everything up to the rename: the folders, the temporary file with its final
// bits and the whole text, flushed and closed.
[[nodiscard]] Result<Temporary> write_temporary(const fs::path& target, std::string_view bytes,
                                                const FileWrite& how) {
  std::error_code error;
  fs::create_directories(folder_of(target), error);
  if (error) return failure(error.value());
  // Taken before the temporary file exists, so a fixed one left by an
  // earlier writer lends it nothing.
  const mode_t mode = final_mode(target, how);
  auto temporary = how.fixed_temporary ? open_fixed_temporary(*how.fixed_temporary)
                                       : create_own_temporary(target);
  if (!temporary) return std::unexpected(std::move(temporary.error()));
  if (::fchmod(temporary->fd(), mode) != 0) return failure(errno);
  if (!bytes.empty() && !write_all(temporary->fd(), bytes)) return failure(errno);
  if (auto synced = sync_file(temporary->fd()); !synced) return std::unexpected(synced.error());
  if (auto closed = temporary->close(); !closed) return std::unexpected(closed.error());
  return temporary;
}

// The random part of an own temporary name: eight lower-case hex digits.
bool random_part(std::string_view text) {
  return text.size() == 8 && std::ranges::all_of(text, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The writer's process id when `entry` is an own temporary name of the file
// named `name`: ".{name}.{pid}.tmp" or ".{name}.{pid}.{random}.tmp", the id
// in decimal as the writer wrote it (no sign, no leading zero).
std::optional<pid_t> writer_of(std::string_view entry, std::string_view name) {
  if (!entry.starts_with('.')) return std::nullopt;
  entry.remove_prefix(1);
  if (!entry.starts_with(name)) return std::nullopt;
  entry.remove_prefix(name.size());
  if (!entry.starts_with('.') || !entry.ends_with(".tmp")) return std::nullopt;
  entry.remove_prefix(1);
  entry.remove_suffix(4);
  const size_t dot = entry.find('.');
  const std::string_view id = entry.substr(0, dot);
  if (dot != std::string_view::npos && !random_part(entry.substr(dot + 1))) return std::nullopt;
  if (id.empty() || id.front() < '1' || id.front() > '9') return std::nullopt;
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), pid);
  if (error != std::errc() || end != id.data() + id.size()) return std::nullopt;
  return pid;
}

// No process has the id. EPERM means one does, of another user.
bool process_ended(pid_t pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Puts the temporary file at `target` only when nothing is there; false when
// something is.
[[nodiscard]] Result<bool> rename_no_replace(const fs::path& from, const fs::path& target) {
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

std::string_view describe(FileWriteError error) {
  switch (error) {
    case FileWriteError::NotRegularFile:
      return "it isn't a regular file";
  }
  return "unknown file write error";
}

void remove_leftover_temporaries(const fs::path& target) {
  const std::string name = file_name_of(target);
  std::error_code error;
  fs::directory_iterator entry(folder_of(target), error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    const fs::path& path = entry->path();
    const auto writer = writer_of(path.filename().native(), name);
    if (!writer || !process_ended(*writer)) continue;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(path.c_str());
  }
}

fs::path own_temporary_path(const fs::path& target) {
  return folder_of(target) / fmt::format(".{}.{}.tmp", file_name_of(target), ::getpid());
}

Status replace_file(const fs::path& target, std::string_view bytes, const FileWrite& how) {
  auto temporary = write_temporary(target, bytes, how);
  if (!temporary) return std::unexpected(std::move(temporary.error()));
  if (::rename(temporary->path().c_str(), target.c_str()) != 0) return failure(errno);
  temporary->placed();
  return sync_folder(folder_of(target));
}

Result<Placed> create_file(const fs::path& target, std::string_view bytes, const FileWrite& how) {
  auto temporary = write_temporary(target, bytes, how);
  if (!temporary) return std::unexpected(std::move(temporary.error()));
  auto renamed = rename_no_replace(temporary->path(), target);
  if (!renamed) return std::unexpected(std::move(renamed.error()));
  if (!*renamed) return Placed::No;
  temporary->placed();
  if (auto flushed = sync_folder(folder_of(target)); !flushed) {
    return std::unexpected(flushed.error());
  }
  return Placed::Yes;
}

}  // namespace marlinth::base
