#pragma once
// The /proc/PID/stat files of processes already read, kept open so that
// reading one again is one pread in place instead of an open, a read and a
// close. Peer classification reads its peers' ancestors through them: the
// shells and terminals above a pane's or a user's commands are the same
// few processes connection after connection.
//
// A kept file answers only for the very process it was opened for: once
// that process has ended, reading the file fails, even when its process ID
// already belongs to another process. A failed read drops the file and the
// ID's stat file is opened afresh, so a kept file never gives an ended
// process's line, nor another process's line for a reused ID, and what it
// gives is always what the kernel says of that process now (its parent
// after a re-parenting, its name after an exec). Nothing but the kernel's
// own stat text is ever kept or answered, so no peer can plant an answer.
//
// At most `capacity` files are kept; when a new one would exceed that, the
// files of processes that have ended are closed first (looked for at most
// once per `capacity` files kept), then the one read least recently.
// Thread-safe: one lock around each read.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/unique_fd.hpp"

namespace marlinth::ipc {

// A stat line is at most about 1,300 bytes (a 64-byte command name and some
// fifty numbers), and the kernel makes the whole line for the first read, so
// one read into a buffer of this size takes all of it; a line that fills it
// cannot be a stat line and counts as unreadable.
inline constexpr size_t kStatReadSize = 4096;
using StatBuffer = std::span<char, kStatReadSize>;

// The stat line of `pid` through a file opened for this one read.
std::optional<std::string_view> read_stat_once(pid_t pid, StatBuffer buffer);

class KeptStatFiles {
 public:
  explicit KeptStatFiles(size_t capacity);

  // The stat line of the process holding `pid` now, read into `buffer`:
  // through its kept file when there is one, else through a new file that
  // is then kept. Nothing when it cannot be read.
  std::optional<std::string_view> read(pid_t pid, StatBuffer buffer);

  size_t size() const;
  bool keeps(pid_t pid) const;

 private:
  struct Kept {
    pid_t pid = 0;
    base::UniqueFd file;
    uint64_t last_read = 0;
  };

  void make_room();
  void close_ended();

  const size_t capacity_;
  mutable std::mutex mutex_;
  std::vector<Kept> kept_;
  uint64_t reads_ = 0;
  size_t kept_since_closing_ended_ = 0;
};

// The files this process's peer classification keeps.
KeptStatFiles& ancestors_stat_files();

}  // namespace marlinth::ipc
