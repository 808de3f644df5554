#pragma once
// Taking turns at changing a file: programs that read a file, change its
// text and put it back (a read-modify-write) hold an exclusive advisory lock
// (flock) on a lock file beside it meanwhile, so that two changes made at
// once both land instead of the later write losing the earlier one.
//
// The lock file is ".{name}.lock" in the file's folder, made when missing and
// never removed: removing it would let a waiting program lock a file that no
// longer has the name. It must be a regular file: a link planted at its name
// is never followed, nor is anything else there taken for the lock. Only
// programs that take the lock are kept out; readers need none, as writers
// replace the file whole. The lock goes with the descriptor: when the holder
// lets go, or when its process ends however it ends, so a crash leaves no
// stale lock behind.

#include <chrono>
#include <filesystem>
#include <utility>

#include "base/error.hpp"
#include "base/unique_fd.hpp"

namespace marlinth::base {

// A change holds the lock for a read, an edit and a write of a small file:
// milliseconds, or some seconds when many wait in turn on a loaded computer.
// A holder that keeps it this long has hung or been stopped.
inline constexpr std::chrono::seconds kFileLockDeadline{30};

// A held lock; dropping it lets the next program in.
class FileLock {
 public:
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  UniqueFd fd_;
};

// ".{name}.lock" beside `file`.
std::filesystem::path lock_path_for(const std::filesystem::path& file);

// Waits for the lock on `file` at most `deadline`. Fails with "another
// program is changing {file}: its lock {lock} stayed taken for {time}"
// when the time passes, with "the lock {lock} isn't a regular file" when
// something else (a link, a FIFO, a folder) is at its name, or with the
// system's error when the lock file cannot be opened (its folder must exist).
[[nodiscard]] Result<FileLock> lock_file(
    const std::filesystem::path& file,
    std::chrono::milliseconds deadline = std::chrono::milliseconds(kFileLockDeadline));

}  // namespace marlinth::base
