#include "ipc/platform/kept_stat_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include <fmt/format.h>

namespace marlinth::ipc {

namespace {

// Enough for the ancestors of the peers a server sees over and over: the
// chain above a command typed in a pane is a shell and its session host,
// above one typed in another terminal some six processes up to the first.
constexpr size_t kKeptAncestors = 32;

// "/proc/{pid}/stat" fits this with room to spare.
constexpr size_t kStatPathSize = 32;

base::UniqueFd open_stat(pid_t pid) {
  std::array<char, kStatPathSize> path{};
  fmt::format_to_n(path.data(), path.size() - 1, "/proc/{}/stat", pid);
  return base::UniqueFd(::open(path.data(), O_RDONLY | O_CLOEXEC));
}

// Reading from the start makes the kernel write the line afresh, so a kept
// file reads what is true now.
std::optional<std::string_view> read_line(int file, StatBuffer buffer) {
  ssize_t n = -1;
  do {
    n = ::pread(file, buffer.data(), buffer.size(), 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0 || static_cast<size_t>(n) == buffer.size()) return std::nullopt;
  return std::string_view(buffer.data(), static_cast<size_t>(n));
}

}  // namespace

std::optional<std::string_view> read_stat_once(pid_t pid, StatBuffer buffer) {
  const base::UniqueFd file = open_stat(pid);
  if (!file) return std::nullopt;
  return read_line(file.get(), buffer);
}

KeptStatFiles::KeptStatFiles(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {
  kept_.reserve(capacity_);
}

std::optional<std::string_view> KeptStatFiles::read(pid_t pid, StatBuffer buffer) {
  const std::lock_guard lock(mutex_);
  const uint64_t now = ++reads_;
  const auto kept = std::ranges::find(kept_, pid, &Kept::pid);
  if (kept != kept_.end()) {
    if (auto line = read_line(kept->file.get(), buffer)) {
      kept->last_read = now;
      return line;
    }
    // Its process has ended: the ID, if used again, is another process's.
    kept_.erase(kept);
  }
  base::UniqueFd file = open_stat(pid);
  if (!file) return std::nullopt;
  auto line = read_line(file.get(), buffer);
  if (!line) return std::nullopt;
  make_room();
  kept_.push_back(Kept{pid, std::move(file), now});
  ++kept_since_closing_ended_;
  return line;
}

size_t KeptStatFiles::size() const {
  const std::lock_guard lock(mutex_);
  return kept_.size();
}

bool KeptStatFiles::keeps(pid_t pid) const {
  const std::lock_guard lock(mutex_);
  return std::ranges::find(kept_, pid, &Kept::pid) != kept_.end();
}

void KeptStatFiles::make_room() {
  if (kept_.size() < capacity_) return;
  if (kept_since_closing_ended_ >= capacity_) {
    close_ended();
    kept_since_closing_ended_ = 0;
    if (kept_.size() < capacity_) return;
  }
  kept_.erase(std::ranges::min_element(kept_, {}, &Kept::last_read));
}

void KeptStatFiles::close_ended() {
  std::array<char, kStatReadSize> scratch;
  std::erase_if(kept_, [&](const Kept& kept) { return !read_line(kept.file.get(), scratch); });
}

KeptStatFiles& ancestors_stat_files() {
  static KeptStatFiles files(kKeptAncestors);
  return files;
}

}  // namespace marlinth::ipc
