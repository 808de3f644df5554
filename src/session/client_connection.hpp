#pragma once
// Between the session's socket and the serve loop: the acceptor thread, and
// one receiver thread per connection that says hello, applies the rule for
// programs outside the system, and turns request frames into loop messages.
//
// These threads never touch the session or the client table; they only put
// `LoopMessage`s on the client channel and wake the loop. Client IDs come
// from one process-wide counter starting at 1, taken for every accepted
// connection (a refused peer of another user takes none).

#include <cstdint>
#include <string_view>

#include "base/error.hpp"
#include "ipc/platform/connection.hpp"
#include "session/loop_message.hpp"
#include "session/program_io.hpp"

namespace marlinth::session {

// The hello name and the newest protocol version this host offers.
inline constexpr std::string_view kHelloName = "marlinth-session 0.9.14";
inline constexpr uint16_t kOfferedProtocol = 36;

// Starts the detached thread "acceptor" on `listener`; the system error of a
// thread that cannot start.
base::Status start_acceptor(ipc::Listener listener, LoopSender loop, ProgramSender wake);

// Body of "acceptor": never returns.
[[noreturn]] void accept_clients(ipc::Listener listener, LoopSender loop, ProgramSender wake);

// Body of "client-{id}-receiver": returns when the connection ends.
void receive_client(ClientId id, ipc::Accepted accepted, LoopSender loop, ProgramSender wake);

}  // namespace marlinth::session
