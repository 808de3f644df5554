#pragma once
// Putting a file in place whole, so that a reader, or a crash or power cut at
// any moment, finds the old bytes or the new ones, never a mix or an empty
// file.
//
// The bytes go to a temporary file in the target's folder. It is opened with
// O_NOFOLLOW, so a link planted at its name is never followed, given its
// final permission bits before its first byte is written, flushed to the
// device, renamed over the target, and the folder is flushed so the rename
// itself lasts. Missing folders are created first (0777 less the umask).
//
// Two kinds of temporary name:
// - Own (the default): ".{name}.{pid}.tmp" beside the target, or a random
//   variant of it when that is taken. It is always a new file (O_EXCL), so a
//   file or a link planted at the name is neither truncated nor followed nor
//   removed; on failure the temporary file this call created is removed.
// - Fixed: one name the caller chose, for files whose single writer is
//   guaranteed by a lock. A regular file an earlier writer left there is
//   emptied and reused; a link fails (ELOOP), and a FIFO fails at once (ENXIO)
//   instead of blocking. On failure the temporary file stays for the next
//   write to reuse.
//
// The target is replaced as named: a symbolic link there is replaced by the
// file, so callers that mean to write through a link resolve it first.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/error.hpp"

namespace marlinth::base {

enum class FileWriteError {
  NotRegularFile,  // something other than a regular file at a fixed temporary name
};
std::string_view describe(FileWriteError error);

struct FileWrite {
  // The file's permission bits; none: those of the file replaced, or 0666
  // less the umask for a new file.
  std::optional<mode_t> mode;
  // The fixed temporary name (see above); none: a name of our own.
  std::optional<std::filesystem::path> fixed_temporary;
};

// Writes `bytes` as the whole content of `target`. On failure the system's
// error (or a FileWriteError), and `target` keeps its old content unless only
// the last flush of the folder failed.
[[nodiscard]] Status replace_file(const std::filesystem::path& target, std::string_view bytes,
                                  const FileWrite& how = {});

enum class Placed : bool { No, Yes };

// Creates `target` holding `bytes` unless something is there by the time the
// file is put in place (a file made meanwhile, a link, even one pointing
// nowhere): that is never replaced, and the answer is Placed::No. Otherwise
// as replace_file.
[[nodiscard]] Result<Placed> create_file(const std::filesystem::path& target,
                                         std::string_view bytes, const FileWrite& how = {});

// Removes the own temporary files of `target` that writers which have ended
// left behind (a writer killed between making the file and the rename
// leaves it for good): regular files named exactly ".{name}.{pid}.tmp" or
// ".{name}.{pid}.{8 lower-case hex digits}.tmp" whose pid kill(pid, 0) finds
// no process for. A live process's file, one of a process this one may not
// signal, and whatever else only looks alike stay. The writer holding the
// target's lock (base/file_lock.hpp) calls it before its own write. Best
// effort: a file that cannot be removed costs only its room, so nothing is
// reported.
void remove_leftover_temporaries(const std::filesystem::path& target);

// The name an own temporary file of `target` is given first:
// ".{name}.{pid}.tmp" in its folder, "config" standing for a missing name
// (for config.toml and process 42, .config.toml.42.tmp).
std::filesystem::path own_temporary_path(const std::filesystem::path& target);

}  // namespace marlinth::base
