#pragma once
// What kind of program is on the other end of an accepted connection: one of
// the system's own programs, a program started inside one of its panes (an own
// program among its 64 nearest ancestors), or an outside program. Read from
// /proc; an unreadable entry only makes the peer Outside, it never fails.

#include <sys/types.h>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace marlinth::ipc {

// How far up the process tree a pane's program is looked for.
inline constexpr size_t kAncestorLimit = 64;

struct PeerMarlinth {
  friend bool operator==(const PeerMarlinth&, const PeerMarlinth&) = default;
};
struct PeerPane {
  friend bool operator==(const PeerPane&, const PeerPane&) = default;
};
struct PeerOutside {
  std::string name;  // the executable's file name, "process {}" or "an unknown program"
  friend bool operator==(const PeerOutside&, const PeerOutside&) = default;
};
using Peer = std::variant<PeerMarlinth, PeerPane, PeerOutside>;

Peer classify_peer(pid_t pid);

// classify_peer in its two steps, for a server that needs the second only
// sometimes (whether a program runs in a pane matters only while outside
// programs are not let in). The first reads the executable's name alone and
// gives nothing for one of the system's own programs (`Marlinth`), else what
// the second needs; the second walks the ancestors for `Pane` or `Outside`.
struct NotOwnProgram {
  pid_t pid = 0;                    // negative when unknown
  std::optional<std::string> name;  // the executable's file name, when readable
};
std::optional<NotOwnProgram> unless_own_program(pid_t pid);
Peer classify_not_own(const NotOwnProgram& peer);

// "marlinthd", "marlinth-session" or "marlinth-app" when `name` is one of them
// (case aside, after dropping " (deleted)", ".exe..." and ".old-...").
std::optional<std::string_view> is_own_program(std::string_view name);

std::optional<std::string> exe_name(pid_t pid);

// The process IDs above `pid`, nearest first, at most `limit` and at most
// kAncestorLimit of them; never 0, 1 or any ID twice.
std::vector<pid_t> ancestors(pid_t pid, size_t limit);

// Why an outside program is refused: the setting that would let it in, or,
// when the settings could not be read (`unread_settings`, the first problem
// in its one-line form), that problem.
std::string outside_refusal_text(const Peer& peer,
                                 const std::optional<std::string>& unread_settings = std::nullopt);

}  // namespace marlinth::ipc
