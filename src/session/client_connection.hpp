#pragma once
// Between the session's socket and the serve loop: the acceptor thread, and
// one receiver thread per connection (kept a while for the next one) that
// says hello, applies the rule for programs outside the system, and turns
// request frames into loop messages.
//
// The acceptor is the session's gate (ipc/platform/gate.hpp), which also
// tells, as a peer connects, whether it is an outside program to restrict: a
// connection gets its receiver only once it has sent something, and the
// session keeps at most kMaxConnections open (kReservedConnections of them
// only for the system's own programs), besides the few places kept for the
// outside programs it restricts; one more is told so and closed. A request
// larger than the budget for requests on their way has room for (ipc's
// frame_budget.hpp) is read to its end without being kept, and its client is
// told, as `SessionEvent::Restricted`, that the session is busy before it is
// closed. What "idle" means depends on the connection: before its hello,
// kHelloTimeout of silence ends it; an attached client may stream events for
// hours without sending anything, so it is never closed for that (the limit
// bounds how many there are); a client restricted as an outside program sees
// nothing and may only send a few requests, which the client asking them
// sends right after the hello, so kRestrictedIdle without one ends it.
//
// These threads never touch the session or the client table; they only put
// `LoopMessage`s on the client channel and wake the loop. Client IDs come
// from one process-wide counter starting at 1, taken for every accepted
// connection (a refused peer of another user, or one turned away, takes none).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/error.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/platform/gate.hpp"
#include "session/loop_message.hpp"
#include "session/program_io.hpp"

namespace marlinth::session {

// The hello name and the newest protocol version this host offers.
inline constexpr std::string_view kHelloName = "marlinth-session 0.9.14";
inline constexpr uint16_t kOfferedProtocol = 36;

// Clients are the application's views, a few command-line requests and the
// coordinator's probes: far fewer than this.
inline constexpr size_t kMaxConnections = 128;
inline constexpr size_t kReservedConnections = 16;
inline constexpr std::chrono::seconds kRestrictedIdle{5};
// A receiver whose client went waits this long for the next connection, and
// at most this many wait: a command's connection then starts without
// starting a thread, and an idle session keeps none for long.
inline constexpr size_t kKeptReceivers = 2;
inline constexpr std::chrono::seconds kReceiverIdle{2};

// The program's end (its exit code, if it exited), once the loop has stopped
// taking clients: a connection whose hello was answered too late to join the
// loop is told the end by its receiver instead.
class SessionEnd {
 public:
  void set(std::optional<int32_t> code) {
    std::lock_guard lock(mutex_);
    code_ = code;
  }
  std::optional<std::optional<int32_t>> get() const {
    std::lock_guard lock(mutex_);
    return code_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::optional<int32_t>> code_;
};
using SharedSessionEnd = std::shared_ptr<const SessionEnd>;

// Starts the detached thread "acceptor" on `listener`, counting the session's
// connections in `open` (shared by every acceptor of the session); it ends,
// closing the listener, once `stop` is signalled. The system error of a
// thread that cannot start.
[[nodiscard]] base::Status start_acceptor(ipc::Listener listener, ipc::OpenConnections open,
                                          LoopSender loop, ProgramSender wake, SharedSessionEnd end,
                                          ipc::GateStop stop);

// Body of "client-{id}-receiver": returns when the connection ends.
void receive_client(ClientId id, ipc::Arrival arrival, LoopSender loop, ProgramSender wake,
                    const SessionEnd& end);

}  // namespace marlinth::session
