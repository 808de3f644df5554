#pragma once
// The major version `bash --version` gave for a bash program, kept in the
// scripts' folder ("bash-versions"), so that a session start runs the probe
// only for a bash it has not seen.
//
// A program is known by the file it names (links followed): device, inode,
// size, and change and modification times to the nanosecond. A bash replaced
// by a package manager (a new file renamed into place) or rewritten in place
// gets another identity, so it is probed again. Only programs named by a path
// (with a "/") and holding an ELF image are kept: a name looked up on PATH,
// or a script that starts some other bash, may run another file next time.
// An answer is kept only when the file's identity was the same before and
// after the probe and the file had not changed for `kSettledFor` before it,
// so a file changed again within its timestamps' granularity is never taken
// for the one probed. At most `kMaxBashVersions` programs are kept, the
// latest first. The folder is the runtime directory's (private to the user),
// and a file there that cannot be read or parsed counts as empty.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace marlinth::session {

inline constexpr std::chrono::seconds kSettledFor{2};
inline constexpr size_t kMaxBashVersions = 16;

struct ProgramIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  bool operator==(const ProgramIdentity&) const = default;
};

// None unless `program` holds a "/" and names a regular file that starts
// with the ELF magic.
std::optional<ProgramIdentity> program_identity(const std::string& program);

std::optional<uint32_t> cached_bash_major(const std::string& folder,
                                          const ProgramIdentity& program);

// Keeps `major` for `program` as probed from `probed_at` on, unless the rules
// above forbid it; a failure to write is ignored (the next start probes).
void remember_bash_major(const std::string& folder, const ProgramIdentity& program,
                         std::chrono::system_clock::time_point probed_at, uint32_t major);

}  // namespace marlinth::session
