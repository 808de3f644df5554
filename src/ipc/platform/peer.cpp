#include "ipc/platform/peer.hpp"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>

#include <fmt/format.h>

#include "base/unique_fd.hpp"
#include "base/utf8.hpp"

namespace marlinth::ipc {

namespace {

constexpr std::array<std::string_view, 3> kOwnPrograms{"marlinthd", "marlinth-session",
                                                       "marlinth-app"};

// A stat line is at most about 1,300 bytes (a 64-byte command name and some
// fifty numbers), and the kernel makes the whole line for the first read, so
// one read into this buffer takes all of it; a line that fills it cannot be a
// stat line and counts as unreadable. Classifying walks several of these per
// accepted connection, so each costs one open, one read and no allocation.
constexpr size_t kStatReadSize = 4096;

// "/proc/{pid}/{entry}" fits this with room to spare.
constexpr size_t kProcPathSize = 64;

struct ProcPath {
  std::array<char, kProcPathSize> text{};
  ProcPath(pid_t pid, std::string_view entry) {
    fmt::format_to_n(text.data(), text.size() - 1, "/proc/{}/{}", pid, entry);
  }
  const char* c_str() const { return text.data(); }
};

struct StatLine {
  std::array<char, kStatReadSize> bytes;
  size_t size = 0;
  std::string_view text() const { return {bytes.data(), size}; }
};

bool read_stat(pid_t pid, StatLine& stat) {
  base::UniqueFd file(::open(ProcPath(pid, "stat").c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return false;
  ssize_t n = -1;
  do {
    n = ::read(file.get(), stat.bytes.data(), stat.bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0 || static_cast<size_t>(n) == stat.bytes.size()) return false;
  stat.size = static_cast<size_t>(n);
  return base::is_valid_utf8(stat.text());
}

// The parent ID from a stat line, whose command name may hold ")" and blanks.
std::optional<uint32_t> parent_from_stat(std::string_view stat) {
  const size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat.substr(close + 1);
  std::string_view fields[2];
  for (auto& field : fields) {
    const size_t start = rest.find_first_not_of(" \t\n\r\f\v");
    if (start == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(start);
    const size_t end = std::min(rest.find_first_of(" \t\n\r\f\v"), rest.size());
    field = rest.substr(0, end);
    rest.remove_prefix(end);
  }
  std::string_view digits = fields[1];
  if (digits.starts_with('+')) digits.remove_prefix(1);
  uint32_t parent = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parent);
  if (error != std::errc{} || end != digits.data() + digits.size() || digits.empty())
    return std::nullopt;
  return parent;
}

// Walks the ancestors of `pid` nearest first, at most `limit` of them, until
// `visit` returns true; never 0, 1 or any ID twice. Reading each level only
// when it is needed lets a pane's program stop at its session host.
template <typename Visit>
void walk_ancestors(pid_t pid, size_t limit, Visit&& visit) {
  std::vector<pid_t> seen;
  auto current = static_cast<uint32_t>(pid);
  StatLine stat;
  while (seen.size() < limit) {
    if (!read_stat(static_cast<pid_t>(current), stat)) return;
    auto parent = parent_from_stat(stat.text());
    if (!parent || *parent == 0 || *parent == 1 || *parent == current) return;
    const auto parent_pid = static_cast<pid_t>(*parent);
    if (std::find(seen.begin(), seen.end(), parent_pid) != seen.end()) return;
    seen.push_back(parent_pid);
    if (visit(parent_pid)) return;
    current = *parent;
  }
}

}  // namespace

std::optional<std::string_view> is_own_program(std::string_view name) {
  constexpr std::string_view kDeleted = " (deleted)";
  if (name.size() >= kDeleted.size() && name.ends_with(kDeleted))
    name.remove_suffix(kDeleted.size());
  std::string lowered(name);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  std::string_view base = lowered;
  base = base.substr(0, base.find(".exe"));
  base = base.substr(0, base.find(".old-"));
  for (const auto own : kOwnPrograms) {
    if (base == own) return own;
  }
  return std::nullopt;
}

std::optional<std::string> exe_name(pid_t pid) {
  std::array<char, PATH_MAX> target;
  const ssize_t n = ::readlink(ProcPath(pid, "exe").c_str(), target.data(), target.size());
  if (n <= 0) return std::nullopt;
  std::string_view last(target.data(), static_cast<size_t>(n));
  if (const size_t slash = last.rfind('/'); slash != std::string_view::npos)
    last.remove_prefix(slash + 1);
  if (last.empty()) return std::nullopt;
  return base::utf8_lossy(last);
}

std::vector<pid_t> ancestors(pid_t pid, size_t limit) {
  std::vector<pid_t> found;
  walk_ancestors(pid, limit, [&](pid_t ancestor) {
    found.push_back(ancestor);
    return false;
  });
  return found;
}

Peer classify_peer(pid_t pid) {
  if (auto name = exe_name(pid); name && is_own_program(*name)) return PeerMarlinth{};
  bool in_pane = false;
  walk_ancestors(pid, kAncestorLimit, [&](pid_t ancestor) {
    auto name = exe_name(ancestor);
    in_pane = name && is_own_program(*name);
    return in_pane;
  });
  if (in_pane) return PeerPane{};
  if (auto name = exe_name(pid)) return PeerOutside{std::move(*name)};
  return PeerOutside{fmt::format("process {}", pid)};
}

std::string outside_refusal_text(const Peer& peer,
                                 const std::optional<std::string>& unread_settings) {
  const auto* outside = std::get_if<PeerOutside>(&peer);
  const std::string_view name = outside ? std::string_view(outside->name) : "this program";
  if (unread_settings) {
    return fmt::format(
        "Marlinth takes this only from programs started in its panes, and {} wasn't. "
        "control.outside_programs can let programs outside Marlinth control it, but the settings "
        "couldn't be read: {}",
        name, *unread_settings);
  }
  return fmt::format(
      "Marlinth takes this only from programs started in its panes, and {} wasn't. To let programs "
      "outside "
      "Marlinth control it, turn on control.outside_programs (Settings, Automation)",
      name);
}

}  // namespace marlinth::ipc
