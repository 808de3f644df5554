#pragma once
// What a running test subject holds, read from /proc: its resident memory,
// its threads and its open descriptors. Memory figures move with the
// allocator and the sanitizers, so tests compare them with generous margins,
// never exactly.

#include <sys/types.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace marlinth::test_support {

// A "Name: value" field of /proc/{pid}/status as a number (kB for sizes).
inline std::optional<size_t> status_field(pid_t pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with(name + ":")) continue;
    return static_cast<size_t>(std::stoull(line.substr(name.size() + 1)));
  }
  return std::nullopt;
}

// AddressSanitizer keeps a shadow byte for every eight bytes of memory in a
// fixed range of addresses (x86-64); a sanitizer build marks the shadow of
// whatever it ever mapped, which says nothing about what the program holds.
// Nothing else lives there, so an ordinary build counts the same without it.
inline constexpr uintptr_t kShadowStart = 0x7fff8000;
inline constexpr uintptr_t kShadowEnd = 0x10007fff8000;

// Resident memory outside the sanitizer's shadow, summed over /proc/{pid}/smaps.
inline std::optional<size_t> resident_bytes(pid_t pid) {
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  if (!smaps) return std::nullopt;
  size_t kilobytes = 0;
  bool counted = false;
  std::string line;
  while (std::getline(smaps, line)) {
    const size_t dash = line.find('-');
    if (dash != std::string::npos && dash > 0 && line.find(' ') > dash &&
        std::isxdigit(static_cast<unsigned char>(line[0]))) {
      const uintptr_t start = std::stoull(line.substr(0, dash), nullptr, 16);
      const uintptr_t end = std::stoull(line.substr(dash + 1), nullptr, 16);
      counted = end <= kShadowStart || start >= kShadowEnd;
    } else if (counted && line.starts_with("Rss:")) {
      kilobytes += std::stoull(line.substr(4));
    }
  }
  return kilobytes * 1024;
}

inline std::optional<size_t> thread_count(pid_t pid) {
  return status_field(pid, "Threads");
}

// The system names of its threads (cut to 15 bytes), in no set order.
inline std::vector<std::string> thread_names(pid_t pid) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/task", error), end;
       !error && it != end; it.increment(error)) {
    std::ifstream comm(it->path() / "comm");
    std::string name;
    if (std::getline(comm, name)) names.push_back(name);
  }
  return names;
}

inline size_t open_descriptors(pid_t pid) {
  std::error_code error;
  size_t count = 0;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
       !error && it != end; it.increment(error))
    ++count;
  return count;
}

// The sockets among them: what connections a server holds, whatever files
// (a log opened on its first line) it opens meanwhile.
inline size_t open_sockets(pid_t pid) {
  std::error_code error;
  size_t count = 0;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
       !error && it != end; it.increment(error)) {
    std::error_code unreadable;
    if (std::filesystem::read_symlink(it->path(), unreadable).native().starts_with("socket:"))
      ++count;
  }
  return count;
}

// The processes of group `pgid` that still run. An ended one whose parent
// went first waits as a zombie for whoever inherited it: it runs no more, so
// it does not count.
inline size_t running_in_group(pid_t pgid) {
  std::error_code error;
  size_t count = 0;
  for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end;
       it.increment(error)) {
    std::ifstream stat(it->path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid pgrp ...": the name may hold blanks and parentheses.
    const size_t name_end = line.rfind(") ");
    if (name_end == std::string::npos) continue;
    std::istringstream fields(line.substr(name_end + 2));
    char state = 0;
    pid_t parent = 0;
    pid_t group = 0;
    if (fields >> state >> parent >> group && group == pgid && state != 'Z') ++count;
  }
  return count;
}

inline constexpr size_t kMiB = 1024 * 1024;

}  // namespace marlinth::test_support
