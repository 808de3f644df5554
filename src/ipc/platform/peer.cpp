#include "ipc/platform/peer.hpp"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "ipc/platform/kept_stat_files.hpp"

namespace marlinth::ipc {

namespace {

constexpr std::array<std::string_view, 3> kOwnPrograms{"marlinthd", "marlinth-session",
                                                       "marlinth-app"};

// "/proc/{pid}/{entry}" fits this with room to spare.
constexpr size_t kProcPathSize = 64;

struct ProcPath {
  std::array<char, kProcPathSize> text{};
  ProcPath(pid_t pid, std::string_view entry) {
    fmt::format_to_n(text.data(), text.size() - 1, "/proc/{}/{}", pid, entry);
  }
  const char* c_str() const { return text.data(); }
};

// Where the fields after the command name are counted from: the state is
// field 0 there, the parent's ID field 1.
constexpr size_t kParentField = 1;

// The parent's ID from a stat line. The command name, the only text in the
// line a program chooses, is skipped whole (it ends at the line's last ")")
// and never looked at; the rest are numbers the kernel wrote.
std::optional<uint32_t> parent_from_stat(std::string_view line) {
  const size_t close = line.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(close + 1);
  for (size_t field = 0;; ++field) {
    const size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(start);
    const size_t end = std::min(rest.find_first_of(" \n"), rest.size());
    if (field == kParentField) {
      uint32_t parent = 0;
      const auto [stop, error] = std::from_chars(rest.data(), rest.data() + end, parent);
      if (error != std::errc{} || stop != rest.data() + end || end == 0) return std::nullopt;
      return parent;
    }
    rest.remove_prefix(end);
  }
}

// The peer itself is read through a file used once: it is a new process
// for nearly every connection. Its ancestors are read through kept files.
enum class Reading { Once, Kept };

std::optional<uint32_t> read_parent(pid_t pid, Reading reading) {
  std::array<char, kStatReadSize> bytes;
  const auto line = reading == Reading::Once ? read_stat_once(pid, bytes)
                                             : ancestors_stat_files().read(pid, bytes);
  if (!line) return std::nullopt;
  return parent_from_stat(*line);
}

// Walks the ancestors of `pid` nearest first, at most `limit` (and at most
// kAncestorLimit) of them, until `visit` returns true; never 0, 1 or any ID
// twice. Reading each level only when it is needed lets a pane's program
// stop at its session host.
template <typename Visit>
void walk_ancestors(pid_t pid, size_t limit, Visit&& visit) {
  std::array<pid_t, kAncestorLimit> seen;
  size_t count = 0;
  limit = std::min(limit, kAncestorLimit);
  auto current = static_cast<uint32_t>(pid);
  while (count < limit) {
    const auto parent =
        read_parent(static_cast<pid_t>(current), count == 0 ? Reading::Once : Reading::Kept);
    if (!parent || *parent == 0 || *parent == 1 || *parent == current) return;
    const auto parent_pid = static_cast<pid_t>(*parent);
    if (std::find(seen.begin(), seen.begin() + count, parent_pid) != seen.begin() + count) return;
    seen[count++] = parent_pid;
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
  const auto not_own = unless_own_program(pid);
  if (!not_own) return PeerMarlinth{};
  return classify_not_own(*not_own);
}

std::optional<NotOwnProgram> unless_own_program(pid_t pid) {
  if (pid < 0) return NotOwnProgram{pid, std::nullopt};
  auto name = exe_name(pid);
  if (name && is_own_program(*name)) return std::nullopt;
  return NotOwnProgram{pid, std::move(name)};
}

Peer classify_not_own(const NotOwnProgram& peer) {
  if (peer.pid < 0) return PeerOutside{"an unknown program"};
  bool in_pane = false;
  walk_ancestors(peer.pid, kAncestorLimit, [&](pid_t ancestor) {
    const auto ancestor_name = exe_name(ancestor);
    in_pane = ancestor_name && is_own_program(*ancestor_name);
    return in_pane;
  });
  if (in_pane) return PeerPane{};
  if (peer.name) return PeerOutside{*peer.name};
  return PeerOutside{fmt::format("process {}", peer.pid)};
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
