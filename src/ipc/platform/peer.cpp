#include "ipc/platform/peer.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace marlinth::ipc {

namespace {

constexpr std::array<std::string_view, 3> kOwnPrograms{"marlinthd", "marlinth-session",
                                                       "marlinth-app"};

std::optional<std::string> read_stat(pid_t pid) {
  std::ifstream file(fmt::format("/proc/{}/stat", pid), std::ios::binary);
  if (!file) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad() || !base::is_valid_utf8(text)) return std::nullopt;
  return text;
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
  std::string target(4096, '\0');
  const std::string link = fmt::format("/proc/{}/exe", pid);
  const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
  if (n <= 0) return std::nullopt;
  target.resize(static_cast<size_t>(n));
  const size_t slash = target.rfind('/');
  std::string last = slash == std::string::npos ? target : target.substr(slash + 1);
  if (last.empty()) return std::nullopt;
  return base::utf8_lossy(last);
}

std::vector<pid_t> ancestors(pid_t pid, size_t limit) {
  std::vector<pid_t> found;
  auto current = static_cast<uint32_t>(pid);
  while (found.size() < limit) {
    auto stat = read_stat(static_cast<pid_t>(current));
    if (!stat) break;
    auto parent = parent_from_stat(*stat);
    if (!parent || *parent == 0 || *parent == 1 || *parent == current) break;
    if (std::find(found.begin(), found.end(), static_cast<pid_t>(*parent)) != found.end()) break;
    found.push_back(static_cast<pid_t>(*parent));
    current = *parent;
  }
  return found;
}

Peer classify_peer(pid_t pid) {
  if (auto name = exe_name(pid); name && is_own_program(*name)) return PeerMarlinth{};
  for (const pid_t ancestor : ancestors(pid, kAncestorLimit)) {
    if (auto name = exe_name(ancestor); name && is_own_program(*name)) return PeerPane{};
  }
  if (auto name = exe_name(pid)) return PeerOutside{std::move(*name)};
  return PeerOutside{fmt::format("process {}", pid)};
}

std::string outside_refusal_text(const Peer& peer) {
  const auto* outside = std::get_if<PeerOutside>(&peer);
  return fmt::format(
      "Marlinth takes this only from programs started in its panes, and {} wasn't. To let programs "
      "outside "
      "Marlinth control it, turn on control.outside_programs (Settings, Automation)",
      outside ? std::string_view(outside->name) : std::string_view("this program"));
}

}  // namespace marlinth::ipc
