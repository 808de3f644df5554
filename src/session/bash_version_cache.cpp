/*
 * Remembers probe answers in a small text file, one line per program, and finds them again by
 * comparing file identities. A caller takes the identity, asks for a cached answer and, on a miss,
 * probes and hands in the result with the time the probe began. Nothing is held in memory: each
 * lookup and each store reads the file anew, and a store replaces it as a whole.
 */
#include "session/bash_version_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/read_file.hpp"
#include "base/replace_file.hpp"
#include "base/unique_fd.hpp"

namespace marlinth::session {
namespace {

constexpr std::string_view kFileName = "bash-versions";
// Room for a full file: an entry takes at most 116 bytes (five numbers of up to 20 characters, one
// of 10, five spaces and a newline), so 16 entries need 1856.
constexpr size_t kMaxFileBytes = 4096;

int64_t nanoseconds(const timespec& at) {
  return static_cast<int64_t>(at.tv_sec) * 1'000'000'000 + at.tv_nsec;
}

struct Entry {
  ProgramIdentity program;
  uint32_t major = 0;
};

// "device inode size modified changed major", decimal.
std::optional<Entry> parse_entry(std::string_view line) {
  Entry entry;
  auto& p = entry.program;
  const char* at = line.data();
  const char* end = line.data() + line.size();
  // Reads one number and moves past it. A value too large for its field fails, which rejects the
  // whole line instead of storing a cut number.
  auto field = [&](auto& value) {
    while (at != end && *at == ' ') ++at;
    auto [next, error] = std::from_chars(at, end, value);
    if (error != std::errc() || next == at) return false;
    at = next;
    return true;
  };
  // The fields are read in the order format_entry writes them, and anything left after the sixth
  // rejects the line.
  if (!field(p.device) || !field(p.inode) || !field(p.size) || !field(p.modified_ns) ||
      !field(p.changed_ns) || !field(entry.major) || at != end)
    return std::nullopt;
  return entry;
}

std::string format_entry(const Entry& entry) {
  const auto& p = entry.program;
  return fmt::format("{} {} {} {} {} {}\n", p.device, p.inode, p.size, p.modified_ns, p.changed_ns,
                     entry.major);
}

std::vector<Entry> read_entries(const std::string& folder) {
  std::vector<Entry> entries;
  auto text = base::read_regular_file(folder + "/" + std::string(kFileName), kMaxFileBytes,
                                      base::Links::Keep);
  if (!text) return entries;
  std::string_view rest = *text;
  while (!rest.empty() && entries.size() < kMaxBashVersions) {
    const size_t newline = rest.find('\n');
    if (newline == std::string_view::npos) break;  // a cut line is no entry
    if (auto entry = parse_entry(rest.substr(0, newline))) entries.push_back(*entry);
    rest.remove_prefix(newline + 1);
  }
  return entries;
}

}  // namespace

std::optional<ProgramIdentity> program_identity(const std::string& program) {
  if (program.find('/') == std::string::npos) return std::nullopt;
  // O_NONBLOCK keeps the open from hanging on a FIFO. The checks below use this descriptor, so
  // they all concern the same file even if the path is renamed meanwhile.
  base::UniqueFd file(::open(program.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file) return std::nullopt;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  char magic[4];
  // The literal is split because "\x7fELF" would take the E as another hex digit.
  if (::pread(file.get(), magic, sizeof magic, 0) != sizeof magic ||
      std::string_view(magic, sizeof magic) !=
          "\x7f"
          "ELF")
    return std::nullopt;
  return ProgramIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                         static_cast<uint64_t>(info.st_size), nanoseconds(info.st_mtim),
                         nanoseconds(info.st_ctim)};
}

std::optional<uint32_t> cached_bash_major(const std::string& folder,
                                          const ProgramIdentity& program) {
  for (const auto& entry : read_entries(folder))
    if (entry.program == program) return entry.major;
  return std::nullopt;
}

void remember_bash_major(const std::string& folder, const ProgramIdentity& program,
                         std::chrono::system_clock::time_point probed_at, uint32_t major) {
  const int64_t settled_before = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     (probed_at - kSettledFor).time_since_epoch())
                                     .count();
  // Both times must lie before the limit: for a probe begun at second 10, a file changed at second
  // 8 or later is not kept.
  if (program.changed_ns >= settled_before || program.modified_ns >= settled_before) return;
  std::string text = format_entry({program, major});
  // Counts the new entry, already in the text. With 16 others stored, the first 15 are copied and
  // the last drops out; an older entry for the same identity is skipped, so it is replaced.
  size_t kept = 1;
  for (const auto& entry : read_entries(folder)) {
    if (entry.program == program || kept == kMaxBashVersions) continue;
    text += format_entry(entry);
    ++kept;
  }
  (void)base::replace_file(folder + "/" + std::string(kFileName), text,
                           base::FileWrite{.mode = 0600, .fixed_temporary = std::nullopt});
}

}  // namespace marlinth::session
