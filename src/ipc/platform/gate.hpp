#pragma once
// A server's door: the one thread that accepts its connections.
//
// A new connection waits at the gate, costing a descriptor but no thread,
// until its first bytes arrive; only then is it handed to the server, which
// gives it a thread of its own. A connection that closes before saying
// anything, or stays silent for `silence`, is closed here, so a flood of
// connections that connect and go (or connect and idle) starts no thread and
// holds up no other client for long.
//
// As a peer connects, the gate tells from its process what it may do: it is
// one of the system's own programs (the application, the coordinator,
// session hosts), or the server serves it, or the server restricts it to
// the few requests it takes from anyone (the server's `restriction` says
// which; while outside programs are not let in, those are the programs that
// run in none of its panes). That is handed on with the connection, so the
// server looks nothing up again.
//
// The gate also bounds how many connections a server keeps open at once
// (those waiting here and those being served, counted until their socket
// closes). Restricted peers take places only from `restricted` kept for
// them, so however many connections such a program opens, it keeps out
// nobody the server serves. Of the other places, beyond
// `connections - reserve` only the system's own programs get in, so a
// client that opens connections without end can never lock them out; beyond
// `connections` nobody does. A connection turned away waits at the gate too,
// holding no place, until it says something; then it is handed to the
// server's `refuse` on the thread "refusals" (a few at a time: the rest are
// closed at once), which answers its hello and tells it which places are
// taken. Silent ones are closed, the oldest first when many wait, so they
// never keep a client that speaks from hearing why it was turned away.
//
//   ipc::run_gate(std::move(listener), ipc::gate_limits(256, 32), open, handlers);

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/unique_fd.hpp"
#include "ipc/hello.hpp"
#include "ipc/ipc_error.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/platform/peer.hpp"

namespace marlinth::ipc {

// Places for restricted peers. Such a peer may only stop the coordinator,
// or notify, set a status or end a session, and the client asking that
// sends it right after the hello and goes: a few places serve any number of
// them, one after another.
inline constexpr size_t kRestrictedConnections = 16;

struct GateLimits {
  size_t connections = 0;                      // open at once, the reserve included
  size_t reserve = 0;                          // of those, only for the system's own programs
  size_t restricted = kRestrictedConnections;  // for restricted peers, apart
  std::chrono::milliseconds silence = kHelloTimeout;  // before the first byte
};

// `connections` with `reserve` kept, but at most half the descriptors the
// process may open (the rest are its pipes, files and programs).
GateLimits gate_limits(size_t connections, size_t reserve);

// Why a peer may make only the requests a server takes from anyone: what
// the log calls it, and what it is told.
struct Restriction {
  std::string program;
  std::string refusal;
};

// A connection that has sent its first bytes, with what its peer may do.
struct Arrival {
  bool own_program = false;                // one of the system's own programs
  std::optional<Restriction> restriction;  // set when the server restricts it
  Connection connection;
};

// Which places were all taken when a connection was turned away.
enum class FullPlaces { Served, Restricted };

// What a server does with its connections. `restriction`, `serve` and
// `failed` run on the gate's thread and must not wait; `refuse` runs on
// "refusals" and must finish within a few seconds (the hello has its
// deadline).
struct GateHandlers {
  // For a peer that is not one of the system's own programs: nothing when
  // the server serves it, else why it is restricted. Asked for every such
  // connection before it is let in, so it must be quick: a setting kept
  // loaded, and the peer's ancestors only when that setting keeps outside
  // programs out. None: every peer is served.
  std::move_only_function<std::optional<Restriction>(const NotOwnProgram&)> restriction;
  std::move_only_function<void(Arrival)> serve;
  // An accept that failed, a peer of another user (WrongUser), or a
  // connection closed (Frame Closed) or silent (Frame I/O timed out) before
  // its first byte.
  std::move_only_function<void(const IpcError&)> failed;
  std::move_only_function<void(Connection&, FullPlaces)> refuse;
};

// The counts of a server's open connections, shared by its gates.
struct OpenCounts {
  std::atomic<size_t> served{0};
  std::atomic<size_t> restricted{0};
};
using OpenConnections = std::shared_ptr<OpenCounts>;

// Closes gates from another thread: every gate run with it returns (closing
// its listener and the connections still waiting) once `stop` is called,
// also when that was before it began. Copies share the signal.
class GateStop {
 public:
  // The system error when no descriptor for the signal can be made.
  [[nodiscard]] static std::expected<GateStop, IpcError> make();
  void stop() const;
  int fd() const { return fd_->get(); }

 private:
  explicit GateStop(std::shared_ptr<base::UniqueFd> fd) : fd_(std::move(fd)) {}
  std::shared_ptr<base::UniqueFd> fd_;
};

// Runs the gate on the calling thread until `stop` (if any) is signalled,
// then returns none; otherwise it returns only when it cannot work at all
// (no descriptor for its wait), with that error.
[[nodiscard]] std::optional<IpcError> run_gate(Listener listener, GateLimits limits,
                                               OpenConnections open, GateHandlers handlers,
                                               std::optional<GateStop> stop = std::nullopt);

}  // namespace marlinth::ipc
